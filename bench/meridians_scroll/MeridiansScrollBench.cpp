// The world clock's own performance tests, "ScrollWorldClockList" (the list down and back) and
// "ScrollCityDetail" (the city pages to the last and back), run in the app on the real clock
// with every display frame rendered into a bitmap; each frame's scroll offset is kept. Beside
// each, in the same run, the same frames are drawn by direct cairo and pango calls: rows of
// platters and text, or the map, its night side and the page's labels. Reports the main
// thread's time a frame for ours over the direct time a frame (goal: at most 2), each beside
// the 16.7 ms a frame has at 60 Hz.
#include "bench/support/PeerComparison.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/kronlet/KTCityDatabase.h"
#include "platform/kronlet/WorldClockPreferences.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/WUDisplayLink.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/gfx/CairoContext.h"
#include "worldclock/MRDBundleImage.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MeridiansAppDelegate.h"
#include "worldclock/WorldClockCityViewController.h"
#include "worldclock/WorldClockListCell.h"
#include "worldclock/WorldClockListViewController.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

constexpr double kFrameBudgetMs = 1000.0 / 60;

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("meridians-scroll-bench");
    return dir;
}

struct City {
    int id;
    const char* name;
    const char* zone;
    double latitude, longitude;
};
const City kCities[] = {
    {1, "London", "Europe/London", 51.507, -0.128},
    {2, "Tokyo", "Asia/Tokyo", 35.69, 139.692},
    {3, "Sydney", "Australia/Sydney", -33.869, 151.209},
    {4, "New York", "America/New_York", 40.714, -74.006},
    {5, "Kolkata", "Asia/Kolkata", 22.573, 88.364},
    {6, "Berlin", "Europe/Berlin", 52.52, 13.405},
    {7, "Cupertino", "America/Los_Angeles", 37.323, -122.032},
    {8, "São Paulo", "America/Sao_Paulo", -23.551, -46.633},
    {9, "Kathmandu", "Asia/Kathmandu", 27.717, 85.324},
    {10, "Pago Pago", "Pacific/Pago_Pago", -14.279, -170.7},
    {11, "Longyearbyen", "Arctic/Longyearbyen", 78.223, 15.647},
    {12, "Kiritimati", "Pacific/Kiritimati", 1.872, -157.429},
};

double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A device root with the cities, and the wearer's list of all of them.
void setUp() {
    const std::string root = workDir() + "/watch";
    if (!platform::createFreshDeviceRoot(root))
        std::abort();
    platform::setDeviceRoot(root);
    platform::Array database;
    std::vector<int> ids;
    for (const City& c : kCities) {
        database.push_back(
            platform::Value(platform::Dictionary{{"id", platform::Value(int64_t(c.id))},
                                                 {"name", platform::Value(std::string(c.name))},
                                                 {"zone", platform::Value(std::string(c.zone))},
                                                 {"latitude", platform::Value(c.latitude)},
                                                 {"longitude", platform::Value(c.longitude)}}));
        ids.push_back(c.id);
    }
    const std::filesystem::path path = root + platform::kronlet::kKTCityDatabasePath;
    std::filesystem::create_directories(path.parent_path());
    if (!platform::writePropertyListFile(path.string(), platform::Value(database),
                                         platform::PropertyListFormat::Xml) ||
        !platform::kronlet::WorldClockPreferences::write(ids))
        std::abort();
    platform::prefs::setAppValue(platform::kronlet::kDefaultCityAddedKey, platform::Value(true),
                                 platform::kronlet::kKronletDomain);
    platform::prefs::appSynchronize(platform::kronlet::kKronletDomain);
}

// What one side did: frames drawn, the main thread's seconds, and each frame's offset.
struct Run {
    int frames = 0;
    double seconds = -1;
    std::vector<double> offsets;
    std::vector<std::string> texts; // the cities' names, times and days, as shown
};

// Ours: the app runs its test while a display link renders the window every frame.
Run runOurs(const std::string& test) {
    Run run;
    auto model = meridians::MRDCityListManager::create();
    auto app = std::make_unique<platform::app::WUApplication>();
    auto delegate = std::make_shared<meridians::MeridiansAppDelegate>(model);
    app->setDelegate(delegate);
    delegate->applicationDidFinishLaunching(
        *app, {{platform::app::WUApplicationLaunchOptionsURLKey, platform::Value("mrd://list")}});
    app->window().layoutIfNeeded();
    for (const auto& flat : model->flatCities())
        run.texts.push_back(flat->name() + "|" + flat->time().string() + "|" + flat->day());

    platform::gfx::CairoContext ctx(WUScreen::bounds().size, WUScreen::scale());
    const auto scrolled = [&]() -> WUScrollView* {
        auto* top = delegate->navigationController()->topViewController();
        if (auto* page = dynamic_cast<meridians::WorldClockCityViewController*>(top))
            return page->layoutView().get();
        if (auto* list = dynamic_cast<meridians::WorldClockListViewController*>(top))
            return list->_testingTableView().get();
        return nullptr;
    };
    WUDisplayLink link([&](WUDisplayLink&) {
        app->window().layoutIfNeeded();
        app->window().render(ctx);
        auto* view = scrolled();
        run.offsets.push_back(view ? view->contentOffset().y : 0);
        ++run.frames;
    });
    const double start = threadSeconds();
    link.addToRunLoop();
    if (!app->runTestFromHarness(test, {{"iterations", platform::Value(int64_t(2))},
                                        {"offset", platform::Value(int64_t(20))}}))
        return run;
    const auto over = [&] {
        for (const auto& e : app->testEvents())
            if (e.name == test && e.what != "started")
                return true;
        return false;
    };
    platform::dispatch::runMainUntil(over, platform::Clock::deadline(std::chrono::seconds(60)));
    link.invalidate();
    // Stopped before the last frame is written out, as the direct side's clock is.
    const double seconds = threadSeconds() - start;
    const bool finished = !app->testEvents().empty() && app->testEvents().back().what == "finished";
    if (finished && ctx.writePNG(workDir() + "/ours-" + test + ".png"))
        run.seconds = seconds;
    return run;
}

struct Direct {
    cairo_t* cr;
    PangoContext* pango;
    void text(const std::string& s, const char* font, double x, double y, double r, double g,
              double b, double alpha = 1) {
        PangoLayout* layout = pango_layout_new(pango);
        PangoFontDescription* d = pango_font_description_from_string(font);
        pango_layout_set_font_description(layout, d);
        pango_layout_set_text(layout, s.c_str(), -1);
        cairo_set_source_rgba(cr, r, g, b, alpha);
        cairo_move_to(cr, x, y);
        pango_cairo_update_layout(cr, layout);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(d);
        g_object_unref(layout);
    }
};

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

cairo_surface_t* surfaceOf(const WUImage& image) {
    // Both sides start from the decoded pixels: ours keeps them in the image view.
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels())),
        CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4);
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = s.find('|', from)) != std::string::npos; from = at + 1)
        parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

// The same frames: list rows, or the map and the labels of the page or two pages in view.
double drawDirect(const Run& ours, bool pages) {
    const Size screen = WUScreen::bounds().size;
    const double status = 18;
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(screen.width * WUScreen::scale()),
                                   int(screen.height * WUScreen::scale()));
    Direct d{cairo_create(s), FontLibrary::createContext()};
    cairo_scale(d.cr, WUScreen::scale(), WUScreen::scale());
    auto map = meridians::MRDBundleImage("WorldMap", true);
    cairo_surface_t* mapSurface = map ? surfaceOf(*map) : nullptr;
    const double rowHeight = meridians::WorldClockListCell::height();
    const double pageHeight = screen.height - status;
    const double start = threadSeconds();
    for (double offset : ours.offsets) {
        cairo_set_source_rgb(d.cr, 0, 0, 0);
        cairo_paint(d.cr);
        if (!pages) {
            const int first = std::max(0, int(offset / rowHeight));
            for (int i = first;
                 i < int(ours.texts.size()) && i * rowHeight - offset < screen.height; ++i) {
                const auto parts = split(ours.texts[size_t(i)]);
                const Rect row =
                    makeRect(0, status + i * rowHeight - offset + 2, screen.width, rowHeight - 4);
                cairo_set_source_rgb(d.cr, 0.13, 0.13, 0.13);
                roundedRect(d.cr, row, 6);
                cairo_fill(d.cr);
                d.text(parts[0], "DejaVu Sans Medium 15", 6, row.minY() + 2, 1, 1, 1);
                d.text(parts[1], "DejaVu Sans 26", 6, row.minY() + 18, 1, 0.58, 0);
                d.text(parts[2], "DejaVu Sans 13", 6, row.minY() + 50, 0.6, 0.6, 0.6);
            }
        } else {
            if (mapSurface) {
                cairo_save(d.cr);
                cairo_translate(d.cr, 0, status);
                cairo_scale(d.cr, 1 / map->scale(), 1 / map->scale());
                cairo_set_source_surface(d.cr, mapSurface, 0, 0);
                cairo_paint(d.cr);
                // The night side, as an image of its own laid over the map.
                cairo_paint_with_alpha(d.cr, 0.35);
                cairo_restore(d.cr);
            }
            const int page = int(offset / pageHeight);
            const double f = offset / pageHeight - page;
            for (int i = page; i <= page + (f > 0 ? 1 : 0) && i < int(ours.texts.size()); ++i) {
                const auto parts = split(ours.texts[size_t(i)]);
                const double alpha = i == page ? 1 - f : f;
                const double top = status + (map ? map->size().height : 0);
                d.text(parts[0], "DejaVu Sans Medium 16", 1, top + 2, 1, 0.58, 0, alpha);
                d.text(parts[1], "DejaVu Sans 42", 1, top + 16, 1, 0.58, 0, alpha);
                d.text("6:50AM", "DejaVu Sans Medium 16", screen.width - 70, top + 60, 0.6, 0.6,
                       0.6, alpha);
                d.text("4:36PM", "DejaVu Sans Medium 16", screen.width - 70, top + 80, 0.6, 0.6,
                       0.6, alpha);
            }
            d.text("Sunrise", "DejaVu Sans Medium 16", 1, status + 150, 0.6, 0.6, 0.6);
            d.text("Sunset", "DejaVu Sans Medium 16", 1, status + 170, 0.6, 0.6, 0.6);
        }
    }
    const double seconds = threadSeconds() - start;
    const bool ok =
        cairo_surface_write_to_png(
            s, (workDir() + (pages ? "/direct-pages.png" : "/direct-list.png")).c_str()) ==
        CAIRO_STATUS_SUCCESS;
    if (mapSurface)
        cairo_surface_destroy(mapSurface);
    g_object_unref(d.pango);
    cairo_destroy(d.cr);
    cairo_surface_destroy(s);
    return ok ? seconds : -1;
}

void compare(benchmark::State& state, const std::string& test, bool pages) {
    std::vector<double> ratios, overs;
    double o = 0, p = 0;
    for (auto _ : state) {
        const Run ours = runOurs(test);
        const double direct = ours.seconds < 0 ? -1 : drawDirect(ours, pages);
        if (ours.seconds < 0 || direct < 0 || ours.frames == 0) {
            state.SkipWithError(ours.seconds < 0 ? "the app's test did not finish"
                                                 : "the direct drawing failed");
            return;
        }
        state.SetIterationTime(ours.seconds);
        o += ours.seconds;
        p += direct;
        ratios.push_back(direct / ours.seconds);
        overs.push_back(ours.seconds / direct);
        std::printf("%s, %d frames: ours %.2f ms a frame, cairo %.2f ms a frame (budget %.1f ms "
                    "at 60 Hz); ours over cairo %.2f (goal: at most 2)\n",
                    test.c_str(), ours.frames, ours.seconds * 1000 / ours.frames,
                    direct * 1000 / ours.frames, kFrameBudgetMs, ours.seconds / direct);
    }
    std::fflush(stdout);
    benchsupport::report(state, o, p, "cairo", 0, benchsupport::spreadOf(std::move(ratios)));
    benchsupport::printSpread(test + ": ours over cairo (goal: at most 2)",
                              benchsupport::spreadOf(std::move(overs)));
}

void BM_ScrollWorldClockList(benchmark::State& state) {
    compare(state, "ScrollWorldClockList", false);
}
void BM_ScrollCityDetail(benchmark::State& state) {
    compare(state, "ScrollCityDetail", true);
}

} // namespace

// Each iteration runs ours then the direct frames: the ratios are of interleaved pairs.
BENCHMARK(BM_ScrollWorldClockList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_ScrollCityDetail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, setUp, workDir);
}
