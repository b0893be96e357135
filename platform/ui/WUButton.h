/*
 * Declares a button whose title, colours and images are stored by control state, and a subclass
 * that shows its title in body text. The setters fill maps keyed by WUControlState bits, and
 * layout and drawing read them through the lookups for the state of the moment. The button owns
 * its label and image view and refills them at each layout, so content goes through the setters,
 * while the font is set on the label itself.
 */
#pragma once

#include "platform/ui/WUControl.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WULabel.h"

#include <map>
#include <memory>
#include <optional>

namespace platform::ui {

// Where the image and title, taken as one block, sit between the left and right content insets.
enum class WUControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2 };

// A title and an image over a background, each chosen by state: the state's own value, else
// the normal one.
class WUButton : public WUControl {
public:
    enum class Type { Custom = 0, System = 1 };
    static std::shared_ptr<WUButton> buttonWithType(Type type);
    explicit WUButton(Rect frame = {});
    std::string className() const override { return "WUButton"; }

    // The state is a single key, not a list of states: 1 | 4 stores a title for highlighted and
    // selected together and leaves 1 and 4 alone as they were.
    void setTitle(const std::string& title, unsigned state);
    void setTitleColor(const WUColor& color, unsigned state);
    // Shown instead of the plain title where a state has one.
    void setAttributedTitle(std::optional<JXAttributedString> title, unsigned state);
    void setImage(std::shared_ptr<WUImage> image, unsigned state);
    void setBackgroundImage(std::shared_ptr<WUImage> image, unsigned state);
    // These getters fall back as lookUp does. Where nothing is found they give an empty string,
    // white, no value or a null image.
    std::string titleForState(unsigned state) const;
    WUColor titleColorForState(unsigned state) const;
    std::optional<JXAttributedString> attributedTitleForState(unsigned state) const;
    std::shared_ptr<WUImage> imageForState(unsigned state) const;
    std::shared_ptr<WUImage> backgroundImageForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }

    WULabel& titleLabel() { return *titleLabel_; }
    WUImageView& imageView() { return *imageView_; }
    // A plain field, as are the two below: a change shows at the next layout but, unlike the
    // setters, doesn't ask for one.
    WUControlContentHorizontalAlignment contentHorizontalAlignment =
        WUControlContentHorizontalAlignment::Center;
    WUEdgeInsets contentEdgeInsets;
    bool adjustsImageWhenDisabled = true;
    void setAdjustsImageWhenDisabled(bool adjusts) { adjustsImageWhenDisabled = adjusts; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    // Defined in the .cpp, so only code there can use it with a new value type.
    template <class T> static std::optional<T> lookUp(const std::map<unsigned, T>& m, unsigned s);
    void showTitle(WULabel& label, unsigned state) const;

    // In all these maps key 0 is the normal state, the last one lookUp tries.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, WUColor> titleColors_;
    std::map<unsigned, JXAttributedString> attributedTitles_;
    std::map<unsigned, std::shared_ptr<WUImage>> images_;
    std::map<unsigned, std::shared_ptr<WUImage>> backgrounds_;
    // This and imageView_ are made in the constructor and not replaced, so the accessors can
    // dereference them unchecked.
    std::shared_ptr<WULabel> titleLabel_;
    std::shared_ptr<WUImageView> imageView_;
};

// The watch's own button: a custom button whose title is centred in body text.
class ZUICButton : public WUButton {
public:
    explicit ZUICButton(Rect frame = {});
    std::string className() const override { return "ZUICButton"; }
};

} // namespace platform::ui
