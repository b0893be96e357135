/*
 * Lays out an image followed by a title, and draws a background behind them, all chosen by the
 * control's state. The setters store a value under a state and ask for a layout; layoutSubviews
 * then looks up what the current state shows and writes it into the label and the image view.
 * Text, colour or image set directly on those views is therefore overwritten, while the label's
 * font is kept. sizeThatFits goes through the same showTitle with a label of its own, so measuring
 * leaves the visible one alone.
 */
#include "platform/ui/WUButton.h"

#include <algorithm>

namespace platform::ui {

std::shared_ptr<WUButton> WUButton::buttonWithType(Type) {
    return std::make_shared<WUButton>();
}

WUButton::WUButton(Rect frame)
    : WUControl(frame), titleLabel_(std::make_shared<WULabel>()),
      imageView_(std::make_shared<WUImageView>()) {
    titleLabel_->textAlignment = WUTextAlignment::Center;
    titleLabel_->accessibilityIdentifier = "titleLabel";
    imageView_->accessibilityIdentifier = "imageView";
    addSubview(imageView_);
    addSubview(titleLabel_);
}

// Highlighted and selected together make 5: without a value for 5, the one for highlighted (1) is
// taken, then selected (4), then normal (0).
template <class T> std::optional<T> WUButton::lookUp(const std::map<unsigned, T>& m, unsigned s) {
    // The exact state, then its most telling flag (disabled, highlighted, selected), then
    // normal.
    for (unsigned want : {s, s & WUControlStateDisabled, s & WUControlStateHighlighted,
                          s & WUControlStateSelected}) {
        // A flag that s lacks masks to 0, which is also the key of the normal state. Without the
        // skip, normal would win before the later flags were tried.
        if (want == 0)
            continue;
        if (auto it = m.find(want); it != m.end())
            return it->second;
    }
    if (auto it = m.find(WUControlStateNormal); it != m.end())
        return it->second;
    return std::nullopt;
}

void WUButton::setTitle(const std::string& title, unsigned s) {
    titles_[s] = title;
    setNeedsLayout();
}
void WUButton::setTitleColor(const WUColor& color, unsigned s) {
    titleColors_[s] = color;
    setNeedsLayout();
}
void WUButton::setAttributedTitle(std::optional<JXAttributedString> title, unsigned s) {
    // No title erases the entry, so that lookUp falls back for this state again.
    if (title)
        attributedTitles_[s] = std::move(*title);
    else
        attributedTitles_.erase(s);
    setNeedsLayout();
}
void WUButton::setImage(std::shared_ptr<WUImage> image, unsigned s) {
    // A null image is stored like any other value, so lookUp finds it and does not go on to the
    // normal image.
    images_[s] = std::move(image);
    setNeedsLayout();
}
void WUButton::setBackgroundImage(std::shared_ptr<WUImage> image, unsigned s) {
    backgrounds_[s] = std::move(image);
    setNeedsLayout();
}

std::string WUButton::titleForState(unsigned s) const {
    return lookUp(titles_, s).value_or("");
}
WUColor WUButton::titleColorForState(unsigned s) const {
    return lookUp(titleColors_, s).value_or(WUColor::white());
}
std::optional<JXAttributedString> WUButton::attributedTitleForState(unsigned s) const {
    return lookUp(attributedTitles_, s);
}
std::shared_ptr<WUImage> WUButton::imageForState(unsigned s) const {
    return lookUp(images_, s).value_or(nullptr);
}
std::shared_ptr<WUImage> WUButton::backgroundImageForState(unsigned s) const {
    return lookUp(backgrounds_, s).value_or(nullptr);
}

void WUButton::showTitle(WULabel& label, unsigned s) const {
    label.textColor = titleColorForState(s);
    // The attributed lookup falls back too, so an attributed title for the normal state also comes
    // before a plain title set for the highlighted one.
    if (auto attributed = attributedTitleForState(s))
        label.setAttributedText(std::move(attributed));
    else
        label.setText(titleForState(s));
}

// The offered size is not used; the result is the natural size of one row. A 60 by 20 title beside
// a 24 by 24 image, with insets of 8 on all sides, needs 100 by 40.
Size WUButton::sizeThatFits(Size) const {
    WULabel probe;
    probe.font = titleLabel_->font;
    showTitle(probe, state());
    // An empty title takes no room, whatever height the label would report for it.
    const Size title = probe.text.empty() ? Size{} : probe.intrinsicContentSize();
    auto image = imageForState(state());
    const Size img = image ? image->size() : Size{};
    return {title.width + img.width + contentEdgeInsets.left + contentEdgeInsets.right,
            std::max(title.height, img.height) + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

void WUButton::layoutSubviews() {
    const unsigned s = state();
    showTitle(*titleLabel_, s);
    auto image = imageForState(s);
    // Only the local pointer changes; images_ keeps the original for when the button is enabled
    // again.
    if (image && !isEnabled() && adjustsImageWhenDisabled)
        image = image->_flatImageWithColor(WUColor{0.5, 0.5, 0.5, 1});
    imageView_->setImage(image);
    const Rect b = bounds();
    const Rect content =
        makeRect(b.minX() + contentEdgeInsets.left, b.minY() + contentEdgeInsets.top,
                 b.size.width - contentEdgeInsets.left - contentEdgeInsets.right,
                 b.size.height - contentEdgeInsets.top - contentEdgeInsets.bottom);
    const Size img = image ? image->size() : Size{};
    // The image keeps its full width and the title gets at most what is left, never less than
    // zero: content 100 wide with an image of 24 leaves the title 76.
    const Size title = titleLabel_->text.empty()
                           ? Size{}
                           : Size{std::min(titleLabel_->intrinsicContentSize().width,
                                           std::max(0.0, content.size.width - img.width)),
                                  titleLabel_->intrinsicContentSize().height};
    // Image and title are placed as one block. A block 80 wide in content from 0 to 100 starts at
    // 10 when centred, at 20 on the right and at 0 on the left.
    const double total = img.width + title.width;
    double x = content.minX();
    if (contentHorizontalAlignment == WUControlContentHorizontalAlignment::Center)
        x = content.midX() - total / 2;
    else if (contentHorizontalAlignment == WUControlContentHorizontalAlignment::Right)
        x = content.maxX() - total;
    imageView_->setFrame(makeRect(x, content.midY() - img.height / 2, img.width, img.height));
    titleLabel_->setFrame(
        makeRect(x + img.width, content.midY() - title.height / 2, title.width, title.height));
}

void WUButton::drawRect(gfx::Context& ctx, Rect rect) {
    // The background takes the whole rect passed in; contentEdgeInsets move only the title and
    // image.
    if (auto background = backgroundImageForState(state()))
        ctx.drawImage(*background, rect);
}

ZUICButton::ZUICButton(Rect frame) : WUButton(frame) {
    // Replaces the label's font once, here; showTitle sets no font, and sizeThatFits copies this
    // one to its probe.
    titleLabel().font = WUFont::preferredFontForTextStyle("body");
}

} // namespace platform::ui
