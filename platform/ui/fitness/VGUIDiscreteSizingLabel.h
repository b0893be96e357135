#pragma once

#include "platform/ui/WULabel.h"

#include <memory>

namespace platform::ui {

class VGUIDiscreteSizingLabel;

class VGUIDiscreteSizingLabelDelegate {
public:
    virtual ~VGUIDiscreteSizingLabelDelegate() = default;
    // Its owner picks the font for the new text from its own steps of size.
    virtual void discreteSizingLabelDidChangeText(VGUIDiscreteSizingLabel&) = 0;
};

// A label whose font comes in steps its delegate chooses, asked each time the text changes.
class VGUIDiscreteSizingLabel : public WULabel {
public:
    explicit VGUIDiscreteSizingLabel(Rect frame = {}) : WULabel(frame) {}
    std::string className() const override { return "VGUIDiscreteSizingLabel"; }

    std::weak_ptr<VGUIDiscreteSizingLabelDelegate> delegate;
    void setText(std::string t) override;
};

} // namespace platform::ui
