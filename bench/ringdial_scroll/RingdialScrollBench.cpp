// The activity app, in this process over a walker's day, runs its own
// "testScrollToBottomOfActivityView" (20 points a frame, once down the wearer's page) while
// every frame of the window is rendered into a bitmap. The clock's waits are scaled to almost
// nothing, so the run takes as long as its frames' work. Beside it, in the same run, the same
// frames are drawn by direct cairo calls: the rings while they are in view, then the rounded
// tiles. Reports our time over the direct time (goal: at most 2) and each side's time a frame
// against the 16.7 ms a frame has at 60 Hz.
#include "activity/app/RGRingdialDelegate.h"
#include "activity/app/RGRingdialNames.h"
#include "activity/app/RGRingkeeperApplication.h"
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"
#include "platform/ui/WUDisplayLink.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/gfx/CairoContext.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

constexpr double kScale = WUScreen::kScale;
constexpr double kFrameBudgetMs = 1000.0 / 60;
constexpr double kStep = 20;

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("ringdial-scroll-bench");
    return dir;
}

// What ours scrolled through, for the direct side to draw the same.
struct Course {
    Size screen;
    double pageTop = 0; // the page's frame below the status bar
    double pageHeight = 0;
    double tileHeight = 0;
    int tiles = 0;
    int frames = 0;
};
Course course;

// The app launched over a walker's day with two workouts, its first summary shown: made
// before the timing starts.
struct LaunchedApp {
    std::unique_ptr<ringdial::RGRingkeeperApplication> app;
    std::shared_ptr<ringdial::RGRingdialDelegate> delegate;
};
LaunchedApp launched;

bool launchApp() {
    const std::string root = workDir() + "/root";
    if (!platform::createFreshDeviceRoot(root))
        return false;
    platform::setDeviceRoot(root);
    VGUISharedApplication().setHealthStore(std::make_shared<VTHealthStore>());
    {
        VTHealthStore store;
        if (!HealthFixture::loadWalker(store, platform::Clock::wallNow()) ||
            !HealthFixture::loadWorkouts(store, platform::Clock::wallNow()))
            return false;
    }
    VGUISetHasPresentedRingExplanation();
    launched.app = std::make_unique<ringdial::RGRingkeeperApplication>();
    launched.delegate = std::make_shared<ringdial::RGRingdialDelegate>();
    launched.app->setDelegate(launched.delegate);
    launched.app->launch();
    auto& delegate = *launched.delegate;
    return platform::dispatch::runMainUntil(
        [&] {
            return delegate.lastActivitySummary() && delegate.activityRoot() &&
                   delegate.activityRoot()
                       ->activityViewController()
                       ->activityDataViewController()
                       ->workoutsForToday();
        },
        platform::Clock::now() + std::chrono::seconds(30));
}

// Ours: the app's own scroll test, each of its frames rendered.
bool scrollOurs() {
    auto& app = *launched.app;
    auto& page =
        *launched.delegate->activityRoot()->activityViewController()->activityDataViewController();
    auto& window = app.window();
    window.layoutIfNeeded();
    platform::gfx::CairoContext ctx(window.bounds().size, kScale);
    int frames = 0;
    WUDisplayLink render([&](WUDisplayLink&) {
        window.layoutIfNeeded();
        window.render(ctx);
        ++frames;
    });
    const size_t before = app.testEvents().size();
    app.runTestFromHarness(ringdial::kScrollTestName, {});
    render.addToRunLoop();
    const bool done = platform::dispatch::runMainUntil(
        [&] {
            const auto& events = app.testEvents();
            return events.size() > before && events.back().what != "started";
        },
        platform::Clock::now() + std::chrono::seconds(30));
    render.invalidate();
    course.screen = window.bounds().size;
    course.pageTop = page.layoutView()->frame().minY();
    course.pageHeight = page.layoutView()->frame().size.height;
    course.tileHeight = page.tileSize().height;
    course.tiles = page.tiledLayoutViewNumberOfTilesInSection(*page.layoutView(), 1);
    course.frames = frames;
    return done && app.testEvents().back().what == "finished" &&
           ctx.writePNG(workDir() + "/ours-last.png");
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void drawRings(cairo_t* cr, Point c, double outer) {
    const double thickness = outer * 0.13;
    const double fractions[3] = {0.55, 0.6, 7.0 / 12};
    const double colors[3][3] = {{0.98, 0.07, 0.31}, {0.6, 1, 0}, {0, 1, 0.9}};
    for (int i = 0; i < 3; ++i) {
        const double radius = outer / 2 - thickness / 2 - i * (thickness + 1);
        cairo_set_line_width(cr, thickness);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgba(cr, colors[i][0], colors[i][1], colors[i][2], 0.2);
        cairo_arc(cr, c.x, c.y, radius, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, c.y - radius, 0, c.y + radius);
        cairo_pattern_add_color_stop_rgb(gradient, 0, colors[i][0], colors[i][1], colors[i][2]);
        cairo_pattern_add_color_stop_rgb(gradient, 1, colors[i][0] * 0.8, colors[i][1] * 0.8,
                                         colors[i][2] * 0.8);
        cairo_set_source(cr, gradient);
        cairo_arc(cr, c.x, c.y, radius, -M_PI / 2, -M_PI / 2 + 2 * M_PI * fractions[i]);
        cairo_stroke(cr);
        cairo_pattern_destroy(gradient);
    }
}

// The same frames with cairo alone: for each, the rings and the tiles in view.
bool scrollDirect() {
    if (course.frames == 0)
        return false;
    cairo_surface_t* s = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(course.screen.width * kScale), int(course.screen.height * kScale));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, kScale, kScale);
    const double bottom = course.tiles * course.tileHeight; // content past the rings screen
    for (int frame = 0; frame < course.frames; ++frame) {
        const double top = std::min(frame * kStep, bottom);
        cairo_reset_clip(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_rectangle(cr, 0, course.pageTop, course.screen.width, course.pageHeight);
        cairo_clip(cr);
        if (top < course.pageHeight)
            drawRings(cr,
                      {course.screen.width / 2, course.pageTop - top + course.pageHeight / 2 - 5},
                      std::min(course.screen.width, course.pageHeight) * 0.9);
        const double firstY = course.pageHeight;
        for (int i = 0; i < course.tiles; ++i) {
            const double y = course.pageTop + firstY + i * course.tileHeight - top;
            if (y + course.tileHeight < course.pageTop || y > course.pageTop + course.pageHeight)
                continue;
            const Rect f = makeRect(1, y + 2, course.screen.width - 2, course.tileHeight - 4);
            cairo_set_source_rgb(cr, 29 / 255.0, 29 / 255.0, 29 / 255.0);
            roundedRect(cr, f, 6);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(s, (workDir() + "/direct-last.png").c_str()) ==
                    CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void BM_RingdialScrollTestToTheBottom(benchmark::State& state) {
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
        const int frames = course.frames;
        std::printf("%d frames: ours %.2f ms a frame, cairo %.2f ms a frame (budget %.1f ms at "
                    "60 Hz); ours over cairo %.2f (goal: at most 2)\n",
                    frames, oi * 1000 / frames, pi * 1000 / frames, kFrameBudgetMs, oi / pi);
    }
    const auto speed = benchsupport::spreadOf(std::move(ratios));
    std::fflush(stdout);
    benchsupport::report(state, o, p, "cairo", 0, speed);
}

void setUp() {
    setenv("TZ", "UTC", 1);
    tzset();
    // Frames follow one another as fast as their work allows.
    platform::Clock::setScaleForTesting(1e-6);
    if (!launchApp()) {
        std::fprintf(stderr, "ringdial_scroll_bench: the app did not show its first summary\n");
        std::exit(1);
    }
}

} // namespace

BENCHMARK(BM_RingdialScrollTestToTheBottom)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, setUp, workDir);
}
