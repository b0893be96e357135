/*
 * Describes a font to pango by size, weight and features, and measures it through that same
 * description. Fonts are values: the methods that add features or change the size return altered
 * copies. pangoDescription() writes the string that both labels and metricsOf() use, and keeps it
 * in a map shared by the whole process. The metric getters keep nothing, so each call builds a
 * pango context and measures again.
 */
#include "platform/ui/WUFont.h"

#include "platform/ui/FontLibrary.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <pango/pangocairo.h>
#include <tuple>

namespace platform::ui {

namespace {

struct TextStyle {
    const char* name;
    double size;
    WUFontWeight weight;
};

// The sizes a watch face reads at, fixed: there is no dynamic type here.
constexpr TextStyle kTextStyles[] = {
    {"body", 16, WUFontWeight::Regular},     {"headline", 16, WUFontWeight::Semibold},
    {"caption1", 14, WUFontWeight::Regular}, {"caption2", 13, WUFontWeight::Regular},
    {"footnote", 13, WUFontWeight::Regular},
};

struct Metrics {
    double ascent, descent, height, capHeight;
};

// Holds the pango lock from making the context until everything is released. Inside it,
// pangoDescription() takes its own mutex, so the order is pango lock first, string map second.
// Taking them the other way round elsewhere could deadlock.
Metrics metricsOf(const WUFont& font) {
    const std::lock_guard<std::recursive_mutex> pango(FontLibrary::pangoLock());
    PangoContext* context = FontLibrary::createContext();
    PangoFontDescription* d = pango_font_description_from_string(font.pangoDescription().c_str());
    PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, d);
    // Cap height is measured from the ink of a capital H, since the pango metrics read here do not
    // carry it.
    pango_layout_set_text(layout, "H", 1);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    const double scale = PANGO_SCALE;
    // Pango works in 1/1024 units, hence the division. The ink's y runs down from the layout's
    // top, so a baseline at 15360 with ink starting at 3072 gives (15360 - 3072) / 1024 = 12.
    const Metrics out{pango_font_metrics_get_ascent(m) / scale,
                      pango_font_metrics_get_descent(m) / scale,
                      pango_font_metrics_get_height(m) / scale,
                      (pango_layout_get_baseline(layout) - ink.y) / scale};
    g_object_unref(layout);
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    g_object_unref(context);
    return out;
}

// `pangoSize` is already in pango units: 16 points is passed as 16384.
std::string describe(int pangoSize, WUFontWeight weight, PangoVariant variant) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, "DejaVu Sans");
    // Indexed by the enum's value, so the order must match WUFontWeight: Semibold is 2 and picks
    // the third entry. A new weight needs an entry here too, or the index runs past the end.
    const PangoWeight weights[] = {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_MEDIUM, PANGO_WEIGHT_SEMIBOLD,
                                   PANGO_WEIGHT_BOLD, PANGO_WEIGHT_HEAVY};
    pango_font_description_set_weight(d, weights[static_cast<int>(weight)]);
    pango_font_description_set_size(d, pangoSize);
    if (variant != PANGO_VARIANT_NORMAL)
        pango_font_description_set_variant(d, variant);
    char* text = pango_font_description_to_string(d);
    std::string out = text;
    g_free(text);
    pango_font_description_free(d);
    return out;
}

} // namespace

// A zero, negative or NaN size becomes 1, as in fontWithSize().
WUFont WUFont::systemFontOfSize(double size, WUFontWeight weight) {
    return WUFont(size > 0 ? size : 1, weight);
}

double WUFont::pointSizeForTextStyle(const std::string& style) {
    for (const auto& s : kTextStyles)
        if (style == s.name)
            return s.size;
    return kTextStyles[0].size;
}

// An unknown style falls back to the first row, here and in pointSizeForTextStyle(), so body must
// stay first in the table.
WUFont WUFont::preferredFontForTextStyle(const std::string& style) {
    for (const auto& s : kTextStyles)
        if (style == s.name)
            return WUFont(s.size, s.weight);
    return WUFont(kTextStyles[0].size, kTextStyles[0].weight);
}

// Features already present are skipped, so none is added twice. Order is kept and counts in ==:
// the same features added in another order make an unequal font.
WUFont WUFont::fontByAddingFeatures(const std::vector<WUFontFeature>& features) const {
    WUFont f = *this;
    for (const auto& feature : features)
        if (!f.has(feature))
            f.features_.push_back(feature);
    return f;
}

WUFont WUFont::fontWithSize(double size) const {
    WUFont f = *this;
    f.size_ = size > 0 ? size : 1;
    return f;
}

bool WUFont::has(WUFontFeature f) const {
    return std::find(features_.begin(), features_.end(), f) != features_.end();
}

bool WUFont::smallCaps() const {
    return has(kLowerCaseSmallCaps) || has(kUpperCaseSmallCaps);
}

// Upper-case small caps win when both kinds are set. Monospaced numbers play no part in this
// string or its key; they travel through openTypeFeatures().
std::string WUFont::pangoDescription() const {
    // Pango emulates small caps where the font has no smcp, as DejaVu has none.
    const PangoVariant variant = has(kUpperCaseSmallCaps)   ? PANGO_VARIANT_ALL_SMALL_CAPS
                                 : has(kLowerCaseSmallCaps) ? PANGO_VARIANT_SMALL_CAPS
                                                            : PANGO_VARIANT_NORMAL;
    // Asked for each time a label lays out: pango writes each font's once.
    static std::mutex lock;
    static std::map<std::tuple<int, WUFontWeight, PangoVariant>, std::string> written;
    // The fraction of a unit is dropped: 12.3 points is 12595.2 units and becomes 12595, so nearly
    // equal sizes share one entry.
    const int pangoSize = static_cast<int>(size_ * PANGO_SCALE);
    const std::lock_guard<std::mutex> hold(lock);
    auto [at, added] = written.try_emplace({pangoSize, weight_, variant});
    // A new entry starts as an empty string and is filled under the same lock, so another thread
    // cannot read it half made.
    if (added)
        at->second = describe(pangoSize, weight_, variant);
    return at->second;
}

std::string WUFont::openTypeFeatures() const {
    return has(kMonospacedNumbers) ? "tnum" : "";
}

double WUFont::ascender() const {
    return metricsOf(*this).ascent;
}
// Pango counts descent as positive, so a descent of 4 is returned as -4.
double WUFont::descender() const {
    return -metricsOf(*this).descent;
}
double WUFont::lineHeight() const {
    return metricsOf(*this).height;
}
double WUFont::capHeight() const {
    return metricsOf(*this).capHeight;
}

} // namespace platform::ui
