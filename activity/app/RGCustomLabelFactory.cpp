/*
 * Hands out one shared label per text, styled on first request; a later style change reaches only
 * texts not yet cached, until clearCache empties the map.
 */
#include "activity/app/RGCustomLabelFactory.h"

namespace ringdial {

std::shared_ptr<platform::ui::WULabel> RGCustomLabelFactory::labelForKey(const std::string& key) {
    auto& label = labelDict_[key];
    if (!label) {
        label = std::make_shared<platform::ui::WULabel>();
        label->setBackgroundColor(backgroundColor);
        label->font = font;
        label->textColor = textColor;
        label->textAlignment = textAlignment;
        label->setText(key);
    }
    return label;
}

} // namespace ringdial
