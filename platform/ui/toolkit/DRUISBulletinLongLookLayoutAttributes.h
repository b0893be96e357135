#pragma once

namespace platform::ui {

// The measures bulletins are laid out by on the long look.
class DRUISBulletinLongLookLayoutAttributes {
public:
    static const DRUISBulletinLongLookLayoutAttributes& sharedInstance() {
        static const DRUISBulletinLongLookLayoutAttributes* shared =
            new DRUISBulletinLongLookLayoutAttributes();
        return *shared;
    }
    // The room kept between a platter and the screen's side edges.
    double platterLeftRightInset() const { return 4; }

private:
    DRUISBulletinLongLookLayoutAttributes() = default;
};

} // namespace platform::ui
