/*
 * Exercises views, layers and buttons: how touches find a view, how coordinates pass through
 * scrolled or transformed parents, how the tree changes, and what gets drawn. Touch tests take a
 * point in the window, hit-test it and hand the touch to the view found, then look at the events
 * the button sent. Drawing is checked in two ways, by reading pixels of a rendered image and by
 * reading the list of operations kept by a recording context. Views are held by shared pointers,
 * so some tests depend on who still owns a view.
 */
#include "platform/ui/JXAttributedString.h"
#include "platform/ui/WUButton.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WUTouch.h"
#include "platform/ui/WUWindow.h"
#include "platform/ui/gfx/RecordingContext.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

struct Tap {
    std::vector<unsigned> events;
    WUView* hit = nullptr;
};

// Down and up at one window point, as a finger would.
WUView* tapAt(WUWindow& window, Point p, Point liftAt) {
    // The view is looked up once, at the point of touching down, and gets the lift as well
    // wherever that happens. This is how a button comes to see a lift outside itself.
    WUView* hit = window.hitTest(p);
    if (!hit)
        return nullptr;
    WUTouch touch{p, WUTouchPhase::Began, hit};
    hit->touchesBegan(touch);
    touch.locationInWindow = liftAt;
    touch.phase = WUTouchPhase::Ended;
    hit->touchesEnded(touch);
    return hit;
}

// The button is centred on (50, 50), the middle of the window: 30 + 40 / 2 and 45 + 10 / 2.
struct ButtonScreen {
    std::shared_ptr<WUWindow> window = std::make_shared<WUWindow>(makeRect(0, 0, 100, 100));
    std::shared_ptr<WUButton> button = std::make_shared<WUButton>(makeRect(30, 45, 40, 10));
    std::vector<unsigned> events;

    ButtonScreen() {
        window->addSubview(button);
        // The handler captures `this`, and `this` is also the key for removing it, so a screen
        // must stay where it was built and not be copied.
        button->addTarget(
            this, [this](WUControl&, unsigned e) { events.push_back(e); },
            WUControlEventTouchDown | WUControlEventTouchUpInside | WUControlEventTouchUpOutside |
                WUControlEventTouchCancel);
    }
};

} // namespace

TEST(WUViewTouch, TapGivesDownThenUpInsideAndLiftingOutsideGivesUpOutside) {
    ButtonScreen s;
    EXPECT_EQ(tapAt(*s.window, Point{50, 50}, Point{51, 50}), s.button.get());
    EXPECT_EQ(s.events,
              (std::vector<unsigned>{WUControlEventTouchDown, WUControlEventTouchUpInside}));
    s.events.clear();
    // Lifts at y = 90, well below the button's bottom edge at 55.
    tapAt(*s.window, Point{50, 50}, Point{50, 90});
    EXPECT_EQ(s.events,
              (std::vector<unsigned>{WUControlEventTouchDown, WUControlEventTouchUpOutside}));
    s.events.clear();
    // Takes away one event of the four registered for this target; touching down must still be
    // reported.
    s.button->removeTarget(&s, WUControlEventTouchUpInside);
    tapAt(*s.window, Point{50, 50}, Point{50, 50});
    EXPECT_EQ(s.events, (std::vector<unsigned>{WUControlEventTouchDown}));
}

TEST(WUViewTouch, HitTestsFollowTheRotationOfAButton) {
    ButtonScreen s;
    // Turned a quarter, the 40 x 10 button stands 10 wide and 40 high about (50, 50).
    s.button->setTransform(AffineTransform::rotation(M_PI / 2));
    // The turned button covers x from 45 to 55 and y from 30 to 70. So (50, 32) is inside it
    // though above the unturned one, (35, 50) was inside only before the turn, and (56, 50) misses
    // by one point.
    struct Case {
        const char* name;
        Point p;
        bool hits;
    } cases[] = {
        {"inside the turned button", {50, 32}, true},
        {"where the unturned button was", {35, 50}, false},
        {"just beside it", {56, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.events.clear();
        WUView* hit = tapAt(*s.window, c.p, c.p);
        EXPECT_EQ(hit == s.button.get(), c.hits);
        EXPECT_EQ(s.events.empty(), !c.hits);
    }
    // The frame is the box around the turned button, so width and height change places. The small
    // tolerance is for the cosine of a quarter turn, which is not exactly zero in floating point.
    const Rect f = s.button->frame();
    EXPECT_NEAR(f.size.width, 10, 1e-9);
    EXPECT_NEAR(f.size.height, 40, 1e-9);
}

TEST(WUViewTouch, HiddenDisabledAndNonInteractiveViewsAreNotHit) {
    struct Case {
        const char* name;
        void (*change)(WUButton&);
    } cases[] = {
        {"hidden", [](WUButton& b) { b.setHidden(true); }},
        {"transparent", [](WUButton& b) { b.setAlpha(0); }},
        {"not interactive", [](WUButton& b) { b.userInteractionEnabled = false; }},
        {"disabled", [](WUButton& b) { b.setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so that one change doesn't carry over to the next.
        ButtonScreen s;
        c.change(*s.button);
        // Another view, such as the window, may take the hit instead; the check only rules out the
        // button.
        EXPECT_NE(s.window->hitTest(Point{50, 50}), s.button.get());
    }
}

TEST(WUViewTree, ConvertsThroughScrolledAndMirroredSuperviews) {
    auto root = std::make_shared<WUView>(makeRect(0, 0, 100, 100));
    auto scrolled = std::make_shared<WUView>(makeRect(10, 10, 80, 80));
    // Moving the origin of the bounds to y = 30 scrolls the content up by 30 points and leaves the
    // view's own frame alone.
    scrolled->setBounds(makeRect(0, 30, 80, 80));
    auto child = std::make_shared<WUView>(makeRect(5, 40, 10, 10));
    root->addSubview(scrolled);
    scrolled->addSubview(child);
    // The child's corner (5, 40) loses the scroll of 30 and becomes (5, 10), then gains the
    // parent's origin of (10, 10), which gives (15, 20).
    const Point p = child->convertPointToView(Point{0, 0}, root.get());
    EXPECT_NEAR(p.x, 15, 1e-9);
    EXPECT_NEAR(p.y, 20, 1e-9);
    // Mirrored with scale (-1, 1), the child's left edge lands on the right.
    scrolled->setTransform(AffineTransform::scale(-1, 1));
    // The mirroring is about the parent's centre at x = 50, so the child's span from 15 to 25
    // becomes 75 to 85. The hit test at (80, 25) has to undo the same mapping.
    const Rect r = child->convertRectToView(child->bounds(), root.get());
    EXPECT_NEAR(r.minX(), 75, 1e-9);
    EXPECT_NEAR(r.maxX(), 85, 1e-9);
    EXPECT_EQ(root->hitTest(Point{80, 25}), child.get());
}

TEST(WUViewTree, RightToLeftMirrorsLaidOutFrames) {
    auto view = std::make_shared<WUView>(makeRect(0, 0, 100, 50));
    // Mirrored in a width of 100, the left edge becomes 100 - 8 - 30 = 62, so the gap of 8 moves
    // to the other side.
    const Rect leading = makeRect(8, 5, 30, 20);
    struct Case {
        WULayoutDirection direction;
        Rect expected;
    } cases[] = {{WULayoutDirection::LeftToRight, leading},
                 {WULayoutDirection::RightToLeft, makeRect(62, 5, 30, 20)}};
    for (const Case& c : cases) {
        WUView::setUserInterfaceLayoutDirection(c.direction);
        EXPECT_EQ(view->flippedForLayoutDirection(leading), c.expected);
    }
    // The direction is set on the class and shared by all views, so it is put back for the tests
    // that run after this one.
    WUView::setUserInterfaceLayoutDirection(WULayoutDirection::LeftToRight);
}

TEST(WUViewTree, OrderAutoresizingAndWillMove) {
    struct Watcher : WUView {
        std::vector<WUView*>* moves;
        explicit Watcher(std::vector<WUView*>* m) : moves(m) {}
        void willMoveToSuperview(WUView* s) override { moves->push_back(s); }
    };
    std::vector<WUView*> moves;
    auto a = std::make_shared<WUView>(makeRect(0, 0, 100, 100));
    auto b = std::make_shared<WUView>(makeRect(0, 0, 100, 100));
    auto w = std::make_shared<Watcher>(&moves);
    auto x = std::make_shared<WUView>();
    a->addSubview(w);
    a->insertSubviewBelow(x, w.get());
    // Subviews are listed from back to front: "below" means earlier in the list, and the front
    // view is the last.
    EXPECT_EQ(a->subviews().front(), x);
    a->bringSubviewToFront(x.get());
    EXPECT_EQ(a->subviews().back(), x);
    b->addSubview(w); // owned by one tree, parented in another
    EXPECT_EQ(a->subviews().size(), 1u);
    w->removeFromSuperview();
    // Moving straight from `a` to `b` gives a single call with the new parent. Null is passed only
    // for the real removal.
    EXPECT_EQ(moves, (std::vector<WUView*>{a.get(), b.get(), nullptr}));

    auto fill = std::make_shared<WUView>(makeRect(10, 10, 80, 80));
    fill->autoresizingMask = WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    a->addSubview(fill);
    a->setFrame(makeRect(0, 0, 120, 60));
    // The parent grows by 40 less in height and 20 more in width, and the child takes up both: 80
    // + 20 = 100 and 80 - 40 = 40, with the margins still at 10.
    EXPECT_EQ(fill->frame(), makeRect(10, 10, 100, 40));
    EXPECT_FALSE(a->isDescendantOf(fill.get()));
    fill->addSubview(a); // a cycle is refused
    EXPECT_TRUE(fill->subviews().empty());
}

// A view its superview alone holds hears that it moved before it goes.
TEST(WUViewTree, AViewOnlyItsSuperviewHeldHearsItsRemoval) {
    struct Mover : WUView {
        bool* heard;
        explicit Mover(bool* h) : heard(h) {}
        void didMoveToSuperview() override { *heard = true; }
    };
    bool heard = false;
    auto parent = std::make_shared<WUView>(makeRect(0, 0, 100, 100));
    std::weak_ptr<WUView> child;
    {
        auto mover = std::make_shared<Mover>(&heard);
        parent->addSubview(mover);
        child = mover;
        // Being added has already called the hook, so the flag is cleared to record the removal
        // alone.
        heard = false;
    }
    // The pointer from `lock()` is gone at the end of this statement, so `only` keeps nothing
    // alive. The removal itself has to hold the view until the hook has run, and after it `only`
    // must not be used.
    WUView* only = child.lock().get(); // the superview's reference is the one left
    only->removeFromSuperview();
    EXPECT_TRUE(heard);
    EXPECT_TRUE(child.expired());
    EXPECT_TRUE(parent->subviews().empty());
}

TEST(WUViewRender, BackgroundsCornersAlphaAndClipping) {
    auto root = std::make_shared<WUView>(makeRect(0, 0, 50, 50));
    root->setBackgroundColor(WUColor::black());
    auto card = std::make_shared<WUView>(makeRect(10, 10, 30, 30));
    card->setBackgroundColor(WUColor{1, 0, 0, 1});
    card->layer().cornerRadius = 8;
    card->setClipsToBounds(true);
    auto overflow = std::make_shared<WUView>(makeRect(20, 20, 40, 40));
    overflow->setBackgroundColor(WUColor{0, 0, 1, 1});
    overflow->setAlpha(0.5);
    card->addSubview(overflow);
    root->addSubview(card);
    // At scale 2 a pixel position is twice the point, so the 50-point root gives 100 pixels and
    // the cases below use doubled coordinates.
    auto image = root->renderImage(2);
    ASSERT_EQ(image->pixelWidth(), 100);
    // The blue view starts at (20, 20) inside the card, so at point 30 of the root, and the card
    // clips it at 40. Pixel 70 is point 35, where half-transparent blue lies over red; pixel 85 is
    // point 42.5, past the card. Pixel 21 is point 10.5, inside the card's square but outside its
    // 8-point corner.
    struct Case {
        const char* name;
        int x, y;
        WUColor expected;
    } cases[] = {
        {"root", 5, 5, WUColor::black()},
        {"card", 30, 30, WUColor{1, 0, 0, 1}},
        {"rounded corner", 21, 21, WUColor::black()},
        {"half blue on red", 70, 70, WUColor{0.5, 0, 0.5, 1}},
        {"clipped away", 85, 85, WUColor::black()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WUColor got = image->colorAt(c.x, c.y);
        EXPECT_NEAR(got.red, c.expected.red, 0.02);
        EXPECT_NEAR(got.blue, c.expected.blue, 0.02);
        EXPECT_NEAR(got.alpha, c.expected.alpha, 0.02);
    }
    auto snapshot = card->snapshotViewAfterScreenUpdates(true);
    EXPECT_EQ(snapshot->frame(), card->frame());
    // The card is 30 points wide, so 60 pixels means that the snapshot is taken at scale 2.
    EXPECT_EQ(snapshot->image()->pixelWidth(), 60);
}

TEST(WUViewRender, DelegateDrawnLayersAndSublayersDrawInTheirPlace) {
    struct Drawer : LQLayerDelegate {
        void drawLayerInContext(LQLayer& layer, platform::gfx::Context& ctx) override {
            ctx.setLineWidth(1);
            ctx.moveTo(Point{0, 0});
            // Draws in the layer's own coordinates, starting at 0 and not at the layer's place in
            // its parent.
            ctx.lineTo(Point{layer.bounds().size.width, 0});
            ctx.strokePath();
        }
    };
    auto drawer = std::make_shared<Drawer>();
    auto view = std::make_shared<WUView>(makeRect(0, 0, 20, 20));
    auto separator = std::make_shared<LQLayer>();
    separator->setFrame(makeRect(0, 10, 20, 1));
    separator->backgroundColor = WUColor::white();
    separator->delegate = drawer;
    view->layer().addSublayer(separator);
    platform::gfx::RecordingContext ctx;
    view->render(ctx);
    EXPECT_EQ(ctx.opsNamed("lineTo").at(0).args, (std::vector<double>{20, 0}));
    // The background is also drawn from (0, 0) in the layer's own space; the last number is the
    // corner radius.
    EXPECT_EQ(ctx.opsNamed("roundedRect").at(0).args, (std::vector<double>{0, 0, 20, 1, 0}));
    // The sublayer is moved to its frame before it draws.
    const auto transforms = ctx.opsNamed("transform");
    // The sixth number of a transform is its vertical shift, here the 10 points of the separator's
    // frame.
    EXPECT_TRUE(std::any_of(transforms.begin(), transforms.end(),
                            [](const auto& op) { return op.args[5] == 10; }));
}

TEST(WUButtonLooks, EachStateShowsItsOwnTitleElseTheNormalOnes) {
    auto button = std::make_shared<WUButton>(makeRect(0, 0, 120, 40));
    button->setTitle("Start", WUControlStateNormal);
    button->setTitleColor(WUColor::white(), WUControlStateNormal);
    // The attributed title below brings a font but no colour, so the disabled state has to get its
    // gray from here.
    button->setTitleColor(WUColor::systemGray(), WUControlStateDisabled);
    JXTextAttributes bold;
    bold.font = WUFont::boldSystemFontOfSize(18);
    button->setAttributedTitle(JXAttributedString("Level 2\n300 kcal", bold),
                               WUControlStateDisabled);
    struct Case {
        bool enabled;
        const char* shown;
        WUColor color;
        bool attributed;
    } cases[] = {
        {true, "Start", WUColor::white(), false},
        {false, "Level 2\n300 kcal", WUColor::systemGray(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        button->setEnabled(c.enabled);
        // The label is read only after layout, so that it shows the title of the state just set.
        button->layoutIfNeeded();
        EXPECT_EQ(button->titleLabel().text, c.shown);
        EXPECT_EQ(button->titleLabel().textColor, c.color);
        EXPECT_EQ(button->titleLabel().displayedLines().size(), c.attributed ? 2u : 1u);
        EXPECT_EQ(button->titleLabel().attributedText.has_value(), c.attributed);
    }
    // The title's two lines make the button taller than the plain title does.
    const double tall = button->sizeThatFits({}).height;
    // The last case left the button disabled, so `tall` was measured with the two-line title. Only
    // now does it go back to the plain one.
    button->setEnabled(true);
    EXPECT_LT(button->sizeThatFits({}).height, tall);
}
