// The world clock's own performance tests, "ScrollWorldClockList" (the list down and back) and
// "ScrollCityDetail" (the city pages to the last and back), run in the app on the real clock
// with every display frame rendered into a bitmap; each frame's scroll offset as drawn (a
// glide's, not where it comes to rest) is kept. Beside each, in the same run, the same frames
// are drawn by direct cairo and pango calls from those offsets: rows of platters and text, or
// the map, its night side, the markers, the pages' labels and the sun captions. Reports the
// main thread's time a frame for ours over the direct time a frame (goal: at most 2), each
// beside the 16.7 ms a frame has at 60 Hz. With --dump DIR, one more untimed pair writes a few
// frames of each side there as PNG and prints how far apart they are.
#include "bench/meridians_scroll/CityFace.h"
#include "bench/meridians_scroll/DirectCityPageFrames.h"
#include "bench/meridians_scroll/DirectListFrames.h"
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
#include "platform/hourkit/TMKDate.h"
#include "worldclock/MRDBundleImage.h"
#include "worldclock/MRDCityDetailLayout.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MRDLocalizedString.h"
#include "worldclock/MeridiansAppDelegate.h"
#include "worldclock/WUColorWorldClockAdditions.h"
#include "worldclock/WorldClockCityViewController.h"
#include "worldclock/WorldClockListCell.h"
#include "worldclock/WorldClockListViewController.h"
#include "worldclock/ZHLWorldMap.h"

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
using meridians_bench::CityFace;
using meridians_bench::Rgb;

constexpr double kFrameBudgetMs = 1000.0 / 60;
// The city pages sit under the status bar; the list runs under it.
constexpr double kStatusBarHeight = 18;
constexpr int kDumpedFrames = 6;

// Where --dump writes a few frames of each side as PNG; empty when not asked.
std::string& dumpDir() {
    static std::string dir;
    return dir;
}

// Whether frame `i` of `count` is one of those dumped: evenly spread, the first and last in.
bool dumped(int i, int count) {
    if (dumpDir().empty() || count <= 0)
        return false;
    for (int k = 0; k < kDumpedFrames; ++k)
        if (i == k * (count - 1) / (kDumpedFrames - 1))
            return true;
    return false;
}

std::string dumpPath(const std::string& side, const std::string& test, int frame) {
    return dumpDir() + "/" + test + "-" + std::to_string(frame) + "-" + side + ".png";
}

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

// Where a frame was drawn: the scroll offset shown, and where the scroll comes to rest.
struct Frame {
    double offset, target;
};

// What ours did: frames drawn, the main thread's seconds, each frame, and the cities shown.
struct Run {
    int frames = 0;
    double seconds = -1;
    std::vector<Frame> shown;
    std::vector<CityFace> cities;
};

// Ours: the app runs its test while a display link renders the window every frame.
// `expected`: the frame count of a run before, whose frames are dumped; 0 for none.
Run runOurs(const std::string& test, int expected = 0) {
    Run run;
    auto model = meridians::MRDCityListManager::create();
    auto app = std::make_unique<platform::app::WUApplication>();
    auto delegate = std::make_shared<meridians::MeridiansAppDelegate>(model);
    app->setDelegate(delegate);
    delegate->applicationDidFinishLaunching(
        *app, {{platform::app::WUApplicationLaunchOptionsURLKey, platform::Value("mrd://list")}});
    app->window().layoutIfNeeded();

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
        run.shown.push_back(view ? Frame{view->presentationBounds().origin.y,
                                           view->contentOffset().y}
                                   : Frame{0, 0});
        if (dumped(run.frames, expected))
            ctx.writePNG(dumpPath("ours", test, run.frames));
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
    // Read after the clock stopped, so that ours finds none of the model's texts made for it.
    for (const auto& flat : model->flatCities())
        run.cities.push_back(CityFace::of(*flat));
    if (finished && ctx.writePNG(workDir() + "/ours-" + test + ".png"))
        run.seconds = seconds;
    return run;
}

cairo_surface_t* surfaceOf(const WUImage& image) {
    // Both sides start from the decoded pixels: ours keeps them in the image view.
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels())),
        CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4);
}

Rgb rgbOf(const WUColor& c) {
    return {c.red, c.green, c.blue};
}

// The pages' direct drawer, with the night side as the Sun stands now.
std::unique_ptr<meridians_bench::DirectCityPageFrames>
cityPages(const Run& ours, const WUImage* map, cairo_surface_t* mapSurface, PangoContext* pango) {
    using meridians::MRDLocalizedString;
    const Size screen = WUScreen::bounds().size;
    meridians_bench::DirectCityPageFrames::Scene scene{
        &ours.cities,
        meridians::MRDCurrentCityDetailLayout(),
        screen.width,
        screen.height,
        kStatusBarHeight,
        WUScreen::scale(),
        mapSurface,
        map ? map->scale() : 1,
        map ? map->size().width : 0,
        map ? map->size().height : 0,
        rgbOf(meridians::WUColorWorldClockAdditions::worldClockPrimaryColor()),
        rgbOf(meridians::WUColorWorldClockAdditions::worldClockSecondaryTextColor()),
        MRDLocalizedString("SUNRISE", "Sunrise"),
        MRDLocalizedString("SUNSET", "Sunset"),
        MRDLocalizedString("SUNUP", "Sun up all day"),
        MRDLocalizedString("SUNDOWN", "Sun down all day"),
        MRDLocalizedString("NO_SUN_TIME", "--:--")};
    auto pages = std::make_unique<meridians_bench::DirectCityPageFrames>(scene, pango);
    if (map) {
        const auto sun =
            meridians::ZHLWorldMap::solarPositionAt(platform::hourkit::TMKDate::unmodifiedDate());
        std::vector<std::pair<double, double>> line;
        for (const Point& p : meridians::ZHLWorldMap::terminatorPoints(sun, scene.mapWidth))
            line.push_back({p.x, p.y});
        pages->drawNightSide(line, sun.declination > 0);
    }
    return pages;
}

// The same frames: list rows, or the map, markers and labels of the pages in view.
double drawDirect(const Run& ours, bool pages, const std::string& dumpTest = "") {
    const Size screen = WUScreen::bounds().size;
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(screen.width * WUScreen::scale()),
                                   int(screen.height * WUScreen::scale()));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, WUScreen::scale(), WUScreen::scale());
    PangoContext* pango = FontLibrary::createContext();
    auto map = pages ? meridians::MRDBundleImage("WorldMap", true) : nullptr;
    cairo_surface_t* mapSurface = map ? surfaceOf(*map) : nullptr;
    const double start = threadSeconds();
    meridians_bench::DirectListFrames list(
        ours.cities, meridians::WorldClockListCell::constants(), screen.width, screen.height,
        rgbOf(meridians::WUColorWorldClockAdditions::worldClockPrimaryColor()),
        rgbOf(meridians::WUColorWorldClockAdditions::worldClockSecondaryTextColor()), pango);
    auto city = pages ? cityPages(ours, map.get(), mapSurface, pango) : nullptr;
    for (size_t frame = 0; frame < ours.shown.size(); ++frame) {
        const Frame& f = ours.shown[frame];
        if (city)
            city->draw(cr, f.offset, f.target);
        else
            list.draw(cr, f.offset);
        if (!dumpTest.empty() && dumped(int(frame), int(ours.shown.size())))
            cairo_surface_write_to_png(s, dumpPath("cairo", dumpTest, int(frame)).c_str());
    }
    cairo_surface_flush(s);
    const double seconds = threadSeconds() - start;
    const bool ok =
        cairo_surface_write_to_png(
            s, (workDir() + (pages ? "/direct-pages.png" : "/direct-list.png")).c_str()) ==
        CAIRO_STATUS_SUCCESS;
    city.reset();
    if (mapSurface)
        cairo_surface_destroy(mapSurface);
    g_object_unref(pango);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return ok ? seconds : -1;
}

// How far apart two frames are, over their colour channels on a 0..1 scale: the mean absolute
// difference, the largest, and the share of pixels that differ at all.
struct Difference {
    double mean = -1, largest = 0, pixels = 0;
};

// -1 as the mean when either PNG is missing or their sizes differ.
Difference differenceOf(const std::string& a, const std::string& b) {
    cairo_surface_t* x = cairo_image_surface_create_from_png(a.c_str());
    cairo_surface_t* y = cairo_image_surface_create_from_png(b.c_str());
    Difference d;
    const int w = cairo_image_surface_get_width(x), h = cairo_image_surface_get_height(x);
    if (cairo_surface_status(x) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(y) == CAIRO_STATUS_SUCCESS && w == cairo_image_surface_get_width(y) &&
        h == cairo_image_surface_get_height(y)) {
        double sum = 0;
        int largest = 0;
        long differing = 0;
        for (int row = 0; row < h; ++row) {
            const unsigned char* p =
                cairo_image_surface_get_data(x) + row * cairo_image_surface_get_stride(x);
            const unsigned char* q =
                cairo_image_surface_get_data(y) + row * cairo_image_surface_get_stride(y);
            for (int px = 0; px < w; ++px) {
                bool differs = false;
                // The frames are opaque: alpha would only dilute the figure.
                for (int c = 0; c < 3; ++c) {
                    const int delta = std::abs(int(p[px * 4 + c]) - int(q[px * 4 + c]));
                    sum += delta;
                    largest = std::max(largest, delta);
                    differs = differs || delta != 0;
                }
                differing += differs;
            }
        }
        const double channels = double(w) * h * 3;
        d = {sum / 255 / channels, largest / 255.0, double(differing) / (double(w) * h)};
    }
    cairo_surface_destroy(x);
    cairo_surface_destroy(y);
    return d;
}

// One more run of each side, untimed, writing the chosen frames, then how far apart they are.
void dumpAndCompare(const std::string& test, bool pages) {
    const Run first = runOurs(test);
    const Run ours = runOurs(test, first.frames);
    if (ours.frames != first.frames)
        std::printf("%s: %d frames, then %d: the dumped frames may not be the same ones\n",
                    test.c_str(), first.frames, ours.frames);
    drawDirect(ours, pages, test);
    double total = 0;
    int compared = 0;
    for (int i = 0; i < ours.frames; ++i) {
        if (!dumped(i, ours.frames))
            continue;
        const Difference d = differenceOf(dumpPath("ours", test, i), dumpPath("cairo", test, i));
        std::printf("%s frame %d: mean absolute difference %.6f (0..1), largest %.3f, %.3f%% "
                    "of pixels differ\n",
                    test.c_str(), i, d.mean, d.largest, d.pixels * 100);
        total += d.mean;
        ++compared;
    }
    if (compared > 0)
        std::printf("%s: mean absolute difference over %d frames %.6f (0..1)\n", test.c_str(),
                    compared, total / compared);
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
    if (!dumpDir().empty())
        dumpAndCompare(test, pages);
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

// --dump DIR (or --dump=DIR) is ours; the rest goes to the benchmark library.
int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump" && i + 1 < argc)
            dumpDir() = argv[++i];
        else if (arg.rfind("--dump=", 0) == 0)
            dumpDir() = arg.substr(7);
        else
            rest.push_back(argv[i]);
    }
    if (!dumpDir().empty())
        std::filesystem::create_directories(dumpDir());
    argc = int(rest.size());
    rest.push_back(nullptr);
    argv = rest.data();
    return benchsupport::runBenchmarks(argc, argv, setUp, workDir);
}
