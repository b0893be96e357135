// The world clock's city pages drawn by direct cairo and pango calls: the map, its night side
// and the cities' markers, each page's name, time and sun times, and the sun captions. The
// labels and markers stand still while the pages glide under them; the page a glide leaves
// tilts away and fades while the one it goes to fades in, as far as the glide has come.
#pragma once

#include "bench/meridians_scroll/CityFace.h"
#include "worldclock/MRDCityDetailLayout.h"

#include <cairo.h>
#include <map>
#include <string>
#include <vector>

namespace meridians_bench {

class DirectCityPageFrames {
public:
    // Sizes in points; `map` is the map image's pixels, `mapScale` of them a point, or null.
    struct Scene {
        const std::vector<CityFace>* cities;
        meridians::MRDCityDetailLayout layout;
        double width, height, statusBar, scale;
        cairo_surface_t* map;
        double mapScale, mapWidth, mapHeight;
        Rgb primary, secondary;
        std::string sunriseCaption, sunsetCaption, sunUpCaption, sunDownCaption, noSunTime;
    };

    DirectCityPageFrames(const Scene& scene, PangoContext* pango);
    ~DirectCityPageFrames();
    DirectCityPageFrames(const DirectCityPageFrames&) = delete;
    DirectCityPageFrames& operator=(const DirectCityPageFrames&) = delete;

    // The night side as the Sun stands at the start: drawn once, laid over the map each frame.
    void drawNightSide(const std::vector<std::pair<double, double>>& terminator, bool northSummer);
    // One frame: the pages drawn at `offset`, in a glide that comes to rest at `target`.
    void draw(cairo_t* cr, double offset, double target);

private:
    // A value a glide takes from `from` to `to` as it goes.
    struct Fade {
        double from = 0, to = 0;
        double at(double progress) const { return from + (to - from) * progress; }
    };
    // What a page in view shows: its labels' and marker's fade, the marker's size, the tilt.
    struct Shown {
        Fade alpha, markerScale;
        double angle = 0;
    };

    void beginGlide(int to);
    void drawMarker(cairo_t* cr, const CityFace& city, double alpha, double scale) const;
    void drawLabel(cairo_t* cr, int slot, int page, const Shown& shown, double progress);
    void drawTilted(cairo_t* cr, PangoLayout* layout, double x, double baseline, double depth,
                    double angle, Rgb color, double alpha) const;
    void drawCaptions(cairo_t* cr, double progress);
    double nameSize(int page);

    Scene scene_;
    PangoText text_;
    cairo_surface_t* night_ = nullptr;
    double pageHeight_;
    // Where the last glide went: the list's first city before any.
    int restingPage_ = 0;
    double glideFrom_ = 0, glideTo_ = 0;
    bool gliding_ = false;
    std::map<int, Shown> inView_;
    Fade sunCaptions_{1, 1}, sunUpCaption_, sunDownCaption_;
    std::map<int, double> nameSizes_;
};

} // namespace meridians_bench
