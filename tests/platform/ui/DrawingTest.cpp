/*
 * Checks drawing at two levels, the list of calls kept by the recording context and the pixels
 * made by the Cairo context, then images, transforms and rectangle helpers. One drawing routine is
 * run through both contexts, so the recorded order and the painted result describe the same
 * picture. The tests on held fills draw a small scene and probe single pixels, chosen where
 * leaving out a fill by mistake would change the colour.
 */
#include "platform/ui/Transform3D.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/gfx/CairoContext.h"
#include "platform/ui/gfx/RecordingContext.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::gfx::BlendMode;
using platform::gfx::CairoContext;
using platform::gfx::RecordingContext;
using Op = RecordingContext::Op;

namespace {

// The night overlay's way of drawing: a translucent fill that replaces what is under it.
template <class C> void drawOverlay(C& ctx) {
    // The white ground makes the blend mode visible: black at 0.65 composited over it would be an
    // opaque grey, while a copy keeps the alpha of 0.65.
    ctx.setFillColor(WUColor::white());
    ctx.fillRect(makeRect(0, 0, 20, 20));
    ctx.setBlendMode(BlendMode::Copy);
    ctx.setFillColor(WUColor{0, 0, 0, 0.65});
    ctx.addRoundedRect(makeRect(2, 2, 10, 10), 3);
    ctx.fillPath();
    // The mode stays in force until changed, so it is reset here to let the stroke composite
    // normally.
    ctx.setBlendMode(BlendMode::Normal);
    ctx.setStrokeColor(WUColor::systemGray());
    ctx.setLineWidth(2);
    // With y pointing down, 0 to pi is the lower half of the circle. Its lowest point is y = 19,
    // and the line width of 2 paints from 18 to 20.
    ctx.addArc(Point{15, 15}, 4, 0, M_PI);
    ctx.strokePath();
}

// Compares channel by channel, so a failure names the one that is off. The tolerance leaves room
// for rounding in stored pixels.
void expectNear(const WUColor& actual, const WUColor& expected, double tolerance = 0.02) {
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

} // namespace

TEST(RecordingContext, KeepsRoundedRectArcAndCopyBlendExactly) {
    RecordingContext ctx;
    drawOverlay(ctx);
    // State changes are recorded as well as drawing, in call order. Blend modes appear as numbers,
    // 17 for the Copy set first and 0 for the return to Normal.
    const std::vector<Op> expected = {
        {"fillColor", {1, 1, 1, 1}, ""},
        {"rect", {0, 0, 20, 20}, ""},
        {"fill", {}, ""},
        {"blend", {17}, ""},
        {"fillColor", {0, 0, 0, 0.65}, ""},
        {"roundedRect", {2, 2, 10, 10, 3}, ""},
        {"fill", {}, ""},
        {"blend", {0}, ""},
        {"strokeColor", {0.56, 0.56, 0.58, 1}, ""},
        {"lineWidth", {2}, ""},
        {"arc", {15, 15, 4, 0, M_PI}, ""},
        {"stroke", {}, ""},
    };
    EXPECT_EQ(ctx.ops(), expected);
}

TEST(CairoContext, CopyBlendReplacesInsteadOfCompositing) {
    // A size of 20 points at scale 2 gives 40 pixels, so the pixel coordinates below are twice
    // those used in the drawing.
    CairoContext ctx(Size{20, 20}, 2);
    drawOverlay(ctx);
    auto image = ctx.image();
    ASSERT_EQ(image->pixelWidth(), 40);
    ASSERT_EQ(image->pixelHeight(), 40);
    // Inside the rounded rect the pixel is the overlay itself: black at 0.65, not grey on white.
    expectNear(image->colorAt(14, 14), WUColor{0, 0, 0, 0.65});
    // The rounded corner leaves the white under it.
    expectNear(image->colorAt(4, 4), WUColor::white());
    // This is the point (19, 1), right of the rounded rectangle, which ends at x = 12.
    expectNear(image->colorAt(38, 2), WUColor::white());
    // Below the arc's centre line the stroke is grey; the arc is drawn clockwise from 0 to pi.
    expectNear(image->colorAt(30, 38), WUColor::systemGray(), 0.05);
    // The point (15, 11) is where the upper half of the circle would pass, so white here shows
    // that only the lower half was drawn.
    expectNear(image->colorAt(30, 22), WUColor::white());
}

TEST(CairoContext, TemplateImagesDrawInTheFillColour) {
    auto red = WUImage::filled(WUColor{1, 0, 0, 1}, Size{4, 4}, 1);
    struct Case {
        const char* name;
        WUImageRenderingMode mode;
        WUColor expected;
    } cases[] = {
        {"original", WUImageRenderingMode::AlwaysOriginal, WUColor{1, 0, 0, 1}},
        {"template", WUImageRenderingMode::AlwaysTemplate, WUColor{0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CairoContext ctx(Size{4, 4}, 1);
        // Blue is set in both cases, so the rendering mode alone decides: the original ignores the
        // fill colour, the template keeps only its shape and takes it.
        ctx.setFillColor(WUColor{0, 0, 1, 1});
        ctx.drawImage(*red->imageWithRenderingMode(c.mode), makeRect(0, 0, 4, 4));
        expectNear(ctx.image()->colorAt(2, 2), c.expected);
    }
}

// An opaque fill is held back until the next drawing, which drops it only when it covers
// every pixel the held fill touches; each case must come out as if nothing were held back.
TEST(CairoContext, BackgroundsUnderBackgroundsComeOutAsDrawn) {
    const WUColor red{1, 0, 0, 1};
    const WUColor blue{0, 0, 1, 1};
    const WUColor halfBlue{0, 0, 1, 0.5};
    const WUColor blueOverRed{0.5, 0, 0.5, 1};
    const Rect all = makeRect(0, 0, 10, 10);
    // Pixel coordinates, which equal points here because the context has scale 1.
    struct Probe {
        int x, y;
        WUColor expected;
    };
    struct Case {
        const char* name;
        // Runs with the red fill of the whole image already made and blue as the fill colour, so a
        // case sets only what differs.
        std::function<void(CairoContext&)> draw;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"covered whole", [&](CairoContext& c) { c.fillRect(all); }, {{5, 5, blue}}},
        {"an edge pixel half covered",
         [&](CairoContext& c) { c.fillRect(makeRect(0.5, 0, 9.5, 10)); },
         {{0, 5, blueOverRed}, {5, 5, blue}}},
        {"the cover clipped",
         [&](CairoContext& c) {
             // The rectangle reaches everywhere but the clip stops it at x = 5. Judging by the
             // rectangle alone would lose the red at x = 7.
             c.save();
             c.addRect(makeRect(0, 0, 5, 10));
             c.clipPath();
             c.fillRect(all);
             c.restore();
         },
         {{2, 5, blue}, {7, 5, red}}},
        {"a clip holding it whole, then half a cover",
         [&](CairoContext& c) {
             // The reverse trap: the clip spans the whole held fill but the rectangle only half of
             // it, so both have to be taken into account.
             c.save();
             c.addRect(all);
             c.clipPath();
             c.fillRect(makeRect(0, 0, 5, 10));
             c.restore();
         },
         {{2, 5, blue}, {7, 5, red}}},
        {"a translucent cover",
         [&](CairoContext& c) {
             c.setFillColor(halfBlue);
             c.fillRect(all);
         },
         {{5, 5, blueOverRed}}},
        {"a faded cover",
         [&](CairoContext& c) {
             // The colour itself is opaque, yet the context's alpha halves it, so looking at the
             // colour alone is not enough.
             c.setAlpha(0.5);
             c.fillRect(all);
         },
         {{5, 5, blueOverRed}}},
        {"a rounded cover",
         [&](CairoContext& c) {
             // The corner pixel lies wholly outside the curve: its nearest point (1, 1) is about
             // 4.24 from the corner's centre (4, 4), more than the radius of 4.
             c.addRoundedRect(all, 4);
             c.fillPath();
         },
         {{0, 0, red}, {5, 5, blue}}},
        {"a moved cover",
         [&](CairoContext& c) {
             // The same numbers as the held rectangle, but shifted to start at x = 3, so covering
             // has to be judged after the transform.
             c.concatTransform(AffineTransform::translation(3, 0));
             c.fillRect(all);
         },
         {{1, 5, red}, {5, 5, blue}}},
        {"a copied translucent cover",
         [&](CairoContext& c) {
             // Copy replaces the red even though the colour is translucent, so the result is half
             // blue with alpha 0.5 and nothing mixed in.
             c.setBlendMode(BlendMode::Copy);
             c.setFillColor(halfBlue);
             c.fillRect(all);
         },
         {{5, 5, halfBlue}}},
        {"a path of two rectangles",
         [&](CairoContext& c) {
             // Neither rectangle covers the image alone, but together they do, and the result must
             // be blue on both sides of the seam.
             c.addRect(makeRect(0, 0, 5, 10));
             c.addRect(makeRect(5, 0, 5, 10));
             c.fillPath();
         },
         {{2, 5, blue}, {7, 5, blue}}},
        {"a stroke over it",
         [&](CairoContext& c) {
             // The line paints only around y = 5, so row 1 shows whether the red was drawn before
             // it.
             c.setStrokeColor(blue);
             c.moveTo(Point{0, 5});
             c.lineTo(Point{10, 5});
             c.strokePath();
         },
         {{5, 1, red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CairoContext ctx(Size{10, 10}, 1);
        ctx.setFillColor(red);
        // This is the fill that gets held: opaque, unclipped and as large as the image.
        ctx.fillRect(all);
        ctx.setFillColor(blue);
        c.draw(ctx);
        // Reading the image must bring out a fill that is still held, since some cases end with
        // one.
        const auto image = ctx.image();
        for (const Probe& p : c.probes)
            expectNear(image->colorAt(p.x, p.y), p.expected);
    }
}

// A fill in the held fill's colour is left out only where the held fill already paints every
// pixel it touches whole; each case must come out as if both were drawn.
TEST(CairoContext, AFillOfTheHeldColourOverItComesOutAsDrawn) {
    const WUColor red{1, 0, 0, 1};
    const WUColor blue{0, 0, 1, 1};
    const WUColor halfRed{0.5, 0, 0.5, 1};
    // Two half covers of one pixel: the first leaves 0.5 red, the second covers half of the
    // remaining blue, 0.5 + 0.5 * 0.5 = 0.75.
    const WUColor threeQuartersRed{0.75, 0, 0.25, 1};
    struct Probe {
        int x, y;
        WUColor expected;
    };
    struct Case {
        const char* name;
        std::function<void(CairoContext&)> draw;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"inside it",
         [&](CairoContext& c) {
             // The second fill lies on pixels that are already wholly red, so drawing it or
             // leaving it out gives the same picture.
             c.fillRect(makeRect(0, 0, 10, 10));
             c.fillRect(makeRect(2, 2, 4, 4));
         },
         {{3, 3, red}, {8, 8, red}}},
        {"over the pixel its edge half covers",
         [&](CairoContext& c) {
             // Column 5 is only half red after the first fill. The second covers it whole, so
             // leaving it out would keep the column half blue.
             c.fillRect(makeRect(0, 0, 5.5, 10));
             c.fillRect(makeRect(5, 0, 1, 10));
         },
         {{5, 5, red}, {2, 5, red}, {7, 5, blue}}},
        {"half a pixel of its own over that edge",
         [&](CairoContext& c) {
             // Both fills cover the same half of column 5, but coverage builds up with each
             // drawing, so the second still changes the pixel.
             c.fillRect(makeRect(0, 0, 5.5, 10));
             c.fillRect(makeRect(5, 0, 0.5, 10));
         },
         {{5, 5, threeQuartersRed}}},
        {"under a clip that halves a pixel",
         [&](CairoContext& c) {
             // The rectangles cover column 5 whole and the clip halves it, once for each fill. A
             // test on the rectangles without the clip would leave out the second and give 0.5
             // instead of 0.75.
             c.save();
             c.addRect(makeRect(0, 0, 5.5, 10));
             c.clipPath();
             c.fillRect(makeRect(0, 0, 10, 10));
             c.fillRect(makeRect(4, 0, 2, 10));
             c.restore();
         },
         {{5, 5, threeQuartersRed}, {2, 5, red}, {7, 5, blue}}},
        {"beyond it",
         [&](CairoContext& c) {
             // The fills overlap between 4 and 5 only. The second must be drawn for its part up to
             // x = 8.
             c.fillRect(makeRect(0, 0, 5, 10));
             c.fillRect(makeRect(4, 0, 4, 10));
         },
         {{6, 5, red}, {9, 5, blue}}},
        {"moved past it",
         [&](CairoContext& c) {
             // Both calls pass the same rectangle, but the second lands on 3 to 8, so equal
             // numbers do not mean equal pixels.
             c.fillRect(makeRect(0, 0, 5, 10));
             c.concatTransform(AffineTransform::translation(3, 0));
             c.fillRect(makeRect(0, 0, 5, 10));
         },
         {{7, 5, red}, {9, 5, blue}}},
        {"in another colour",
         [&](CairoContext& c) {
             // The second fill lies inside the first, but its colour differs, so it must be drawn,
             // with column 5 an even mix of both.
             c.fillRect(makeRect(0, 0, 10, 10));
             c.setFillColor(blue);
             c.fillRect(makeRect(0, 0, 5.5, 10));
         },
         {{2, 5, blue}, {5, 5, halfRed}, {7, 5, red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CairoContext ctx(Size{10, 10}, 1);
        // A blue ground drawn at once: a stroke is never held.
        ctx.setStrokeColor(blue);
        // A line along y = 5 with width 20 spans -5 to 15 and so paints the full height of the
        // image.
        ctx.setLineWidth(20);
        ctx.moveTo(Point{0, 5});
        ctx.lineTo(Point{10, 5});
        ctx.strokePath();
        ctx.setFillColor(red);
        c.draw(ctx);
        const auto image = ctx.image();
        for (const Probe& p : c.probes)
            expectNear(image->colorAt(p.x, p.y), p.expected);
    }
}

TEST(CairoContext, AHeldFillKeepsItsOwnClip) {
    CairoContext ctx(Size{10, 10}, 1);
    ctx.save();
    ctx.addRect(makeRect(0, 0, 5, 10));
    ctx.clipPath();
    ctx.setFillColor(WUColor{1, 0, 0, 1});
    ctx.fillRect(makeRect(0, 0, 10, 10));
    // The clip is lifted while the red may still be held. It must be painted under the clip in
    // force when it was made, or red would spill over to x = 7, which has to stay transparent.
    ctx.restore();
    const auto image = ctx.image();
    expectNear(image->colorAt(2, 5), WUColor{1, 0, 0, 1});
    EXPECT_NEAR(image->colorAt(7, 5).alpha, 0, 0.01);
}

TEST(WUImage, FlatImageKeepsAlphaAndPNGRoundTrips) {
    // Translucent on purpose: the flat image must take its colour from the argument and its alpha
    // of 0.5 from here.
    auto half = WUImage::filled(WUColor{1, 0, 0, 0.5}, Size{3, 2}, 2);
    auto flat = half->_flatImageWithColor(WUColor{0, 1, 0, 1});
    expectNear(flat->colorAt(1, 1), WUColor{0, 1, 0, 0.5});
    const std::string path = ::testing::TempDir() + "/flat.png";
    ASSERT_TRUE(flat->writePNG(path));
    // The scale is passed in again on reading, and 6 by 4 pixels at scale 2 give back the size of
    // 3 by 2 points.
    auto read = WUImage::fromPNG(path, 2);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pixelWidth(), 6);
    EXPECT_EQ(read->size(), (Size{3, 2}));
    expectNear(read->colorAt(5, 3), WUColor{0, 1, 0, 0.5});
    EXPECT_FALSE(WUImage::fromPNG(::testing::TempDir() + "/missing.png", 1));
}

TEST(Transforms, AffineInverseAndBoundsAnd3DKeepsPerspective) {
    // The receiver of concat applies first: (1, 0) turns to (0, 1) and then moves to (10, 1). In
    // the other order the result would be (0, 11).
    const auto t = AffineTransform::rotation(M_PI / 2).concat(AffineTransform::translation(10, 0));
    const Point p = t.apply(Point{1, 0});
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 1, 1e-9);
    const Point back = t.inverted()->apply(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // A scale of 0 flattens x, which cannot be undone, so the result is empty and has to be tested
    // before use.
    EXPECT_FALSE(AffineTransform::scale(0, 1).inverted());
    // Applying a transform to a rectangle gives the upright box around the turned shape, here as
    // wide as the square's diagonal, about 2.83.
    const Rect box = AffineTransform::rotation(M_PI / 4).apply(makeRect(0, 0, 2, 2));
    EXPECT_NEAR(box.size.width, 2 * std::sqrt(2.0), 1e-9);

    Transform3D perspective;
    perspective.m34 = -1.0 / 160;
    // Tilted about x, then projected: the depth row carries the perspective.
    const auto tilted = Transform3D::rotation(M_PI / 6, 1, 0, 0).concat(perspective);
    // The tilt comes first, so its depth entry cos(30°) multiplies the perspective term, giving
    // about -0.0054 in place of -0.00625.
    EXPECT_DOUBLE_EQ(tilted.m34, -1.0 / 160 * std::cos(M_PI / 6));
    EXPECT_NEAR(tilted.affinePart().d, std::cos(M_PI / 6), 1e-12);
    const auto mirrored = Transform3D::scale(-1, 1, 1).affinePart();
    EXPECT_EQ(mirrored, AffineTransform::scale(-1, 1));
}

TEST(Geometry, RectHelpers) {
    Rect slice, rest;
    // The slice is measured inwards from the named edge: 30 from the right leaves 0 to 70 as the
    // rest.
    GXRectDivide(makeRect(0, 0, 100, 50), &slice, &rest, 30, RectEdge::MaxX);
    EXPECT_EQ(slice, makeRect(70, 0, 30, 50));
    EXPECT_EQ(rest, makeRect(0, 0, 70, 50));
    // An amount beyond the height of 50 is clamped, so the slice takes everything and the rest is
    // an empty strip at the far edge.
    GXRectDivide(makeRect(0, 0, 100, 50), &slice, &rest, 80, RectEdge::MinY);
    EXPECT_EQ(slice, makeRect(0, 0, 100, 50));
    EXPECT_EQ(rest, makeRect(0, 50, 100, 0));
    // Centring gives 10 - 1.5 = 8.5, which is kept because scale 2 allows half points.
    EXPECT_EQ(WURectCenteredAboutPointScale(Size{3, 3}, Point{10, 10}, 2),
              makeRect(8.5, 8.5, 3, 3));
    // The free height is 20 - 7 = 13, and half of it is 6.5, again on the half-point grid.
    EXPECT_EQ(WURectCenteredYInRectScale(makeRect(5, 0, 10, 7), makeRect(0, 0, 50, 20), 2).origin.y,
              6.5);
    // In pixels this is 2.52, which rounds to 3 and comes back as 1.5 points.
    EXPECT_EQ(WURoundToViewScale(1.26, 2), 1.5);
    // Edges move outwards, not the size: the far corner (2.5, 3.2) goes to (3, 4), so from (0, 1)
    // the size grows from 2 to 3.
    EXPECT_EQ(WURectIntegral(makeRect(0.5, 1.2, 2, 2)), makeRect(0, 1, 3, 3));
}
