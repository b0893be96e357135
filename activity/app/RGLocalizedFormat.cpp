/*
 * Expands printf-like placeholders with ready-made strings in a single pass, and looks up strings
 * in a named table of the main bundle. Text that does not form a known placeholder is copied
 * through unchanged.
 */
#include "activity/app/RGLocalizedFormat.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/app/JXBundle.h"

#include <cctype>

namespace ringdial {

std::string RGLocalizedFormat::fill(const std::string& format,
                                    const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        if (format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Digits count as a position only when a $ follows. With the arguments "3" and "5", "%2$@
        // of %1$@" gives "5 of 3", while "%5d" is no known placeholder and stays as written.
        size_t position = 0;
        size_t k = j;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k])))
            position = position * 10 + size_t(format[k++] - '0');
        if (k < format.size() && format[k] == '$' && position > 0)
            j = k + 1;
        else
            position = 0;
        while (j < format.size() && format[j] == 'l')
            ++j;
        if (j >= format.size() || (format[j] != 'd' && format[j] != '@')) {
            out += format[i];
            continue;
        }
        // Positions are 1-based, and a numbered placeholder does not advance next. An index past
        // the arguments adds nothing to the output.
        const size_t index = position ? position - 1 : next++;
        if (index < args.size())
            out += args[index];
        i = j;
    }
    return out;
}

std::string RGLocalizedFormat::fromTable(const std::string& key, const std::string& table,
                                         const std::string& english) {
    static const platform::app::JXBundle bundle(RGMainBundlePath());
    return bundle.localizedStringForKey(key, english, table);
}

} // namespace ringdial
