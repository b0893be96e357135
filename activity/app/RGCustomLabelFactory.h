#pragma once

#include "platform/ui/WUColor.h"
#include "platform/ui/WUFont.h"
#include "platform/ui/WULabel.h"

#include <map>
#include <memory>
#include <string>

namespace ringdial {

// The labels a rolling digit shows, one per text, made once in the style set at the time.
class RGCustomLabelFactory {
public:
    platform::ui::WUFont font = platform::ui::WUFont::systemFontOfSize(16);
    platform::ui::WUColor backgroundColor = platform::ui::WUColor::clear();
    platform::ui::WUColor textColor = platform::ui::WUColor::white();
    platform::ui::WUTextAlignment textAlignment = platform::ui::WUTextAlignment::Natural;

    std::shared_ptr<platform::ui::WULabel> labelForKey(const std::string& key);
    void clearCache() { labelDict_.clear(); }

private:
    std::map<std::string, std::shared_ptr<platform::ui::WULabel>> labelDict_;
};

} // namespace ringdial
