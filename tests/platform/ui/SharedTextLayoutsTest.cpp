#include "platform/ui/SharedTextLayouts.h"
#include "platform/ui/WUFont.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/gfx/CairoContext.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace platform::ui;

namespace {

platform::gfx::TextRun sunriseRun() {
    platform::gfx::TextRun run;
    run.text = "Sunrise";
    run.fontDescription = WUFont::systemFontOfSize(16).pangoDescription();
    run.width = 80;
    run.spans = {{0, 3, WUFont::boldSystemFontOfSize(16).pangoDescription(), "", {}, 0}};
    return run;
}

std::vector<uint32_t> pixelsOf(WULabel& label) {
    const auto image = label.renderImage(2);
    return {image->pixels(), image->pixels() + image->pixelWidth() * image->pixelHeight()};
}

std::shared_ptr<WULabel> timeLabel() {
    auto label = std::make_shared<WULabel>(makeRect(0, 0, 90, 30));
    label->font = WUFont::systemFontOfSize(19, WUFontWeight::Medium);
    label->setText("12:58 PM");
    return label;
}

} // namespace

// A run is given back the layout kept for it only when that layout is the run's: one that
// differs in anything that shapes the text gets its own, whatever their hashes.
TEST(SharedTextLayouts, ARunGetsOnlyALayoutOfItsOwn) {
    SharedTextLayouts shared(64);
    const platform::gfx::TextRun base = sunriseRun();
    const auto kept = shared.layout(base);
    using Change = std::function<void(platform::gfx::TextRun&)>;
    const struct {
        const char* field;
        Change change;
        bool same;
    } cases[] = {
        {"nothing", [](auto&) {}, true},
        {"colour", [](auto& r) { r.color = WUColor::white(); }, true},
        {"origin", [](auto& r) { r.origin = {5, 7}; }, true},
        {"text", [](auto& r) { r.text = "Sunset"; }, false},
        {"font", [](auto& r) { r.fontDescription = "DejaVu Sans 17"; }, false},
        {"width", [](auto& r) { r.width = 81; }, false},
        {"unbounded", [](auto& r) { r.width = -1; }, false},
        {"truncation", [](auto& r) { r.truncateTail = true; }, false},
        {"span colour", [](auto& r) { r.spans[0].color = WUColor::black(); }, false},
        {"span range", [](auto& r) { r.spans[0].end = 4; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        platform::gfx::TextRun run = base;
        c.change(run);
        const auto got = shared.layout(run);
        EXPECT_TRUE(got->laysOut(run));
        EXPECT_EQ(got == kept, c.same);
    }
}

// Full, it lets go of the layout used longest ago, not of one used since.
TEST(SharedTextLayouts, FullItDropsTheLeastRecentlyUsed) {
    SharedTextLayouts shared(2);
    platform::gfx::TextRun a = sunriseRun(), b = a, c = a;
    b.text = "Sunset";
    c.text = "Noon";
    const auto keptA = shared.layout(a);
    const auto keptB = shared.layout(b);
    EXPECT_EQ(shared.layout(a), keptA);
    shared.layout(c);
    EXPECT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared.layout(a), keptA);
    EXPECT_NE(shared.layout(b), keptB);
}

// A label made again for the same text takes the layout the first one made and draws the
// same pixels as it did.
TEST(SharedTextLayouts, ALabelMadeAgainDrawsAsTheFirst) {
    auto first = timeLabel();
    const auto drawn = pixelsOf(*first);
    const size_t kept = SharedTextLayouts::process().size();
    EXPECT_GT(kept, 0u);
    auto again = timeLabel();
    EXPECT_EQ(pixelsOf(*again), drawn);
    EXPECT_EQ(SharedTextLayouts::process().size(), kept);
}
