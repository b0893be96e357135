// A screen of 200 views (100 rounded tiles, each with a label) laid out and rendered to PNG
// through the view tree, beside the same rectangles and text drawn by direct cairo and pango
// calls and written with cairo_surface_write_to_png, in the same run. Reports the direct
// drawing's time over ours (goal: at least 0.5, ours within twice the direct time).
#include "bench/support/PeerComparison.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUWindow.h"
#include "platform/ui/gfx/CairoContext.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

constexpr int kTiles = 100; // each a tile and its label: 200 views
constexpr double kScale = WUScreen::kScale;
const Size kScreen{162, 197 * 5}; // a long scrolled list, all of it drawn

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("ui-render-bench");
    return dir;
}

Rect tileFrame(int i) {
    return makeRect(4, 4 + i * 9.8, kScreen.width - 8, 9);
}
WUColor tileColor(int i) {
    return WUColor::rgb(40 + i % 200, 120, 200 - i % 150);
}
std::string tileText(int i) {
    return "Row " + std::to_string(i) + " of the list";
}

// Our way: build the tree, lay it out, render it and write the PNG.
bool drawOurs(const std::string& path) {
    auto window = std::make_shared<WUWindow>(Rect{{0, 0}, kScreen});
    window->setBackgroundColor(WUColor::black());
    for (int i = 0; i < kTiles; ++i) {
        auto tile = std::make_shared<WUView>(tileFrame(i));
        tile->setBackgroundColor(tileColor(i));
        tile->layer().cornerRadius = 3;
        auto label = std::make_shared<WULabel>(makeRect(4, 0, tileFrame(i).size.width - 8, 9));
        label->font = WUFont::systemFontOfSize(7);
        label->text = tileText(i);
        tile->addSubview(label);
        window->addSubview(tile);
    }
    window->layoutIfNeeded();
    platform::gfx::CairoContext ctx(kScreen, kScale);
    window->render(ctx);
    return ctx.writePNG(path);
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The same picture with cairo and pango alone.
bool drawDirect(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(kScreen.width * kScale), int(kScreen.height * kScale));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    PangoContext* context = FontLibrary::createContext();
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 7");
    for (int i = 0; i < kTiles; ++i) {
        const Rect f = tileFrame(i);
        const WUColor c = tileColor(i);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        roundedRect(cr, f, 3);
        cairo_fill(cr);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        const std::string text = tileText(i);
        pango_layout_set_text(layout, text.c_str(), -1);
        pango_layout_set_width(layout, int((f.size.width - 8) * PANGO_SCALE));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, f.minX() + 4, f.minY() + (9 - logical.height / double(PANGO_SCALE)) / 2);
        pango_cairo_update_layout(cr, layout);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    pango_font_description_free(font);
    g_object_unref(context);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void BM_RenderAScreenOf200Views(benchmark::State& state) {
    std::vector<double> ratios;
    double o = 0, p = 0;
    for (auto _ : state) {
        const double oi = benchsupport::timed([] { return drawOurs(workDir() + "/ours.png"); });
        const double pi = benchsupport::timed([] { return drawDirect(workDir() + "/direct.png"); });
        if (oi < 0 || pi < 0) {
            state.SkipWithError(oi < 0 ? "ours failed" : "the direct drawing failed");
            return;
        }
        state.SetIterationTime(oi);
        o += oi;
        p += pi;
        ratios.push_back(pi / oi);
        std::printf("iteration %zu: ours %.1f ms, cairo %.1f ms, speed_vs_cairo %.2f\n",
                    ratios.size(), oi * 1000, pi * 1000, pi / oi);
    }
    const auto speed = benchsupport::spreadOf(std::move(ratios));
    std::printf("median speed_vs_cairo %.2f over %zu iterations (goal: at least 0.5)\n",
                speed.median, speed.count);
    std::fflush(stdout);
    benchsupport::report(state, o, p, "cairo", 0, speed);
}

void warmUp() {
    // Font loading is paid once by whoever draws first: not by either side.
    drawDirect(workDir() + "/warm.png");
}

} // namespace

BENCHMARK(BM_RenderAScreenOf200Views)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, warmUp, workDir);
}
