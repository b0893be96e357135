#pragma once

#include "platform/ui/WUImage.h"
#include "platform/ui/WUView.h"

namespace platform::ui {

// Shows an image scaled to its bounds; template images take the tint colour.
class WUImageView : public WUView {
public:
    explicit WUImageView(std::shared_ptr<WUImage> image = nullptr);
    std::string className() const override { return "WUImageView"; }

    const std::shared_ptr<WUImage>& image() const { return image_; }
    void setImage(std::shared_ptr<WUImage> image);
    WUColor tintColor = WUColor::white();

    Size sizeThatFits(Size) const override;
    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    std::shared_ptr<WUImage> image_;
};

} // namespace platform::ui
