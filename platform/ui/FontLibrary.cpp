/*
 * Sets up the process-wide Pango font map on a private fontconfig setup and hands out contexts and
 * parsed font descriptions for it. The map is built on first use, and createContext() reaches it
 * through fontMap(). Neither of them takes pangoLock(), so the caller holds it around them and
 * around later work on the results. The description cache is separate and has a mutex of its own.
 */
#include "platform/ui/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace platform::ui {

namespace {

// The XML declaration must be the very first characters, hence no newline after the opening
// parenthesis. The strong family assignment replaces whatever family a pattern asks for.
constexpr const char* kFontConfiguration = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir prefix="xdg">velbin-fontconfig</cachedir>
  <match target="pattern"><edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="font"><edit name="hinting" mode="assign"><bool>false</bool></edit></match>
  <match target="font"><edit name="antialias" mode="assign"><bool>true</bool></edit></match>
</fontconfig>
)";

PangoFontMap* makeFontMap() {
    FcConfig* config = FcConfigCreate();
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfiguration),
                                   FcTrue);
    // Scans the configured directory, so it has to come after the parse that names it.
    FcConfigBuildFonts(config);
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    // The map took its own reference in set_config, so this drops only ours.
    FcConfigDestroy(config);
    // At 72 dpi one point is one layout unit, so a 12 pt font measures 12 units.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    return map;
}

} // namespace

PangoFontMap* FontLibrary::fontMap() {
    static std::once_flag once;
    static PangoFontMap* map = nullptr;
    std::call_once(once, [] { map = makeFontMap(); });
    return map;
}

std::recursive_mutex& FontLibrary::pangoLock() {
    // Allocated and never freed, so it still works for code running during static destruction.
    // Being recursive, it lets a holder call a function that locks it again.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// The caller owns the returned context and releases it with g_object_unref.
PangoContext* FontLibrary::createContext() {
    PangoContext* context = pango_font_map_create_context(fontMap());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Without this Pango rounds glyph positions to whole units, and widths would stop scaling
    // linearly.
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

// Entries are never removed or replaced, so the pointer stays valid after the mutex is released.
const PangoFontDescription* FontLibrary::fontDescription(const std::string& description) {
    static std::mutex lock;
    static std::map<std::string, PangoFontDescription*, std::less<>> parsed;
    const std::lock_guard<std::mutex> hold(lock);
    auto found = parsed.find(description);
    if (found == parsed.end())
        found = parsed.emplace(description, pango_font_description_from_string(description.c_str()))
                    .first;
    return found->second;
}

} // namespace platform::ui

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// fontconfig, pango, cairo and glib are not built with the sanitizer: pango matches fonts on a
// thread of its own and hands the result over through glib, which the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libpango-1.0.so\n"
           "race:libpangocairo-1.0.so\n"
           "race:libcairo.so\n"
           "race:libpixman-1.so\n"
           "race:libfreetype.so\n"
           "race:libglib-2.0.so\n";
}
#endif
#endif
