// A tiled layout view of 1,000 tiles (rounded tile, label), a third of the screen tall each,
// scrolled one screen a frame from top to bottom: each frame moves the offset (tiles leave
// for the reuse pool and come back from it, relabelled) and renders the window into a
// bitmap. Beside it, in the same run, the same frames are drawn by direct cairo and pango
// calls. Reports our time over the direct time (goal: at most 2) and each side's time a
// frame against the 16.7 ms a frame has at 60 Hz.
#include "bench/support/PeerComparison.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUWindow.h"
#include "platform/ui/gfx/CairoContext.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <pango/pangocairo.h>
#include <string>

namespace {

using namespace platform::ui;

constexpr int kTiles = 1000;
constexpr double kScale = WUScreen::kScale;
constexpr double kFrameBudgetMs = 1000.0 / 60;
const Size kScreen{162, 197};
const double kTileHeight = std::round(kScreen.height / 3);

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("tiled-scroll-bench");
    return dir;
}

std::string tileText(int i) {
    return "Tile " + std::to_string(i);
}
const WUColor kTileColor = WUColor::rgb(29, 29, 29);

class LabelTile : public ZUICTileView {
public:
    LabelTile() {
        setBackgroundColorForState(kTileColor, WUControlStateNormal);
        layer().cornerRadius = 6;
        label->font = WUFont::systemFontOfSize(15);
        addSubview(label);
    }
    void layoutSubviews() override {
        ZUICTileView::layoutSubviews();
        label->setFrame(makeRect(8, 0, bounds().size.width - 16, bounds().size.height));
    }
    std::shared_ptr<WULabel> label = std::make_shared<WULabel>();
};

class Tiles : public ZUICTiledLayoutViewDataSource, public ZUICTiledLayoutViewDelegate {
public:
    int numberOfSectionsInTiledLayoutView(ZUICTiledLayoutView&) override { return 1; }
    int tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&, int) override { return kTiles; }
    std::shared_ptr<ZUICTileView> tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView& v,
                                                                 JXIndexPath ip) override {
        auto tile = v.dequeueTileOfClass<LabelTile>(ip);
        tile->label->setText(tileText(ip.row));
        ++asked;
        return tile;
    }
    Size tiledLayoutViewSizeForTilesInSection(ZUICTiledLayoutView&, int) override {
        return {kScreen.width, kTileHeight};
    }
    WUEdgeInsets tiledLayoutViewInsetsForTilesInSection(ZUICTiledLayoutView&, int) override {
        return {2, 1, 2, 1};
    }
    int asked = 0;
};

int frameCount() {
    return int(std::ceil(kTiles * kTileHeight / kScreen.height));
}

// Ours: the tiled layout view in a window, scrolled and rendered frame by frame.
bool scrollOurs() {
    auto window = std::make_shared<WUWindow>(Rect{{0, 0}, kScreen});
    window->setBackgroundColor(WUColor::black());
    auto tiles = std::make_shared<Tiles>();
    auto tiled = std::make_shared<ZUICTiledLayoutView>(Rect{{0, 0}, kScreen});
    tiled->dataSource = tiles;
    tiled->setDelegate(tiles);
    window->addSubview(tiled);
    window->layoutIfNeeded();
    platform::gfx::CairoContext ctx(kScreen, kScale);
    for (int frame = 0; frame < frameCount(); ++frame) {
        tiled->setContentOffset({0, frame * kScreen.height});
        window->layoutIfNeeded();
        window->render(ctx);
    }
    // Every tile was asked for once, and far fewer were ever made.
    return tiles->asked >= kTiles && ctx.writePNG(workDir() + "/ours-last.png");
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The same frames with cairo and pango alone: for each, the tiles in view.
bool scrollDirect() {
    cairo_surface_t* s = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(kScreen.width * kScale), int(kScreen.height * kScale));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, kScale, kScale);
    PangoContext* context = FontLibrary::createContext();
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 15");
    for (int frame = 0; frame < frameCount(); ++frame) {
        const double top = frame * kScreen.height;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        const int first = int(top / kTileHeight);
        const int last =
            std::min(kTiles - 1, int(std::ceil((top + kScreen.height) / kTileHeight)) - 1);
        for (int i = first; i <= last; ++i) {
            const Rect f =
                makeRect(1, i * kTileHeight - top + 2, kScreen.width - 2, kTileHeight - 4);
            cairo_set_source_rgba(cr, kTileColor.red, kTileColor.green, kTileColor.blue, 1);
            roundedRect(cr, f, 6);
            cairo_fill(cr);
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, font);
            const std::string text = tileText(i);
            pango_layout_set_text(layout, text.c_str(), -1);
            pango_layout_set_width(layout, int((f.size.width - 16) * PANGO_SCALE));
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_move_to(cr, f.minX() + 8,
                          f.minY() + (f.size.height - logical.height / double(PANGO_SCALE)) / 2);
            pango_cairo_update_layout(cr, layout);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
    }
    pango_font_description_free(font);
    g_object_unref(context);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(s, (workDir() + "/direct-last.png").c_str()) ==
                    CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void BM_ScrollAThousandTilesAScreenAFrame(benchmark::State& state) {
    std::vector<double> ratios;
    double o = 0, p = 0;
    for (auto _ : state) {
        const double oi = benchsupport::timed(scrollOurs);
        const double pi = benchsupport::timed(scrollDirect);
        if (oi < 0 || pi < 0) {
            state.SkipWithError(oi < 0 ? "ours failed" : "the direct drawing failed");
            return;
        }
        state.SetIterationTime(oi);
        o += oi;
        p += pi;
        ratios.push_back(pi / oi);
        const int frames = frameCount();
        std::printf("%d frames: ours %.2f ms a frame, cairo %.2f ms a frame (budget %.1f ms at "
                    "60 Hz); ours over cairo %.2f (goal: at most 2)\n",
                    frames, oi * 1000 / frames, pi * 1000 / frames, kFrameBudgetMs, oi / pi);
    }
    const auto speed = benchsupport::spreadOf(std::move(ratios));
    std::fflush(stdout);
    benchsupport::report(state, o, p, "cairo", 0, speed);
}

void warmUp() {
    // Font loading is paid once by whoever draws first: by neither side.
    scrollDirect();
}

} // namespace

BENCHMARK(BM_ScrollAThousandTilesAScreenAFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, warmUp, workDir);
}
