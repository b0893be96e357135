/*
 * Compares texts before the base setter runs, and tells the delegate afterwards, only when the
 * text differs.
 */
#include "platform/ui/fitness/VGUIDiscreteSizingLabel.h"

namespace platform::ui {

void VGUIDiscreteSizingLabel::setText(std::string t) {
    const bool changed = t != text;
    WULabel::setText(std::move(t));
    if (!changed)
        return;
    if (auto d = delegate.lock())
        d->discreteSizingLabelDidChangeText(*this);
}

} // namespace platform::ui
