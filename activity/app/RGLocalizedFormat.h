#pragma once

#include <string>
#include <vector>

namespace ringdial {

// Fills the app's localized formats: each %ld, %d or %@ (and %1$ld style positions) takes the
// next or the numbered argument, already formatted; %% is a percent sign.
class RGLocalizedFormat {
public:
    static std::string fill(const std::string& format, const std::vector<std::string>& args);
    // The string of a table other than the default one.
    static std::string fromTable(const std::string& key, const std::string& table,
                                 const std::string& english);
};

} // namespace ringdial
