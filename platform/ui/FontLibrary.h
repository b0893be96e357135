#pragma once

#include <mutex>
#include <string>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace platform::ui {

// The one font map every layout and render uses: DejaVu only, through a fontconfig
// configuration of our own, so the host's fonts never change a metric or a pixel.
class FontLibrary {
public:
    static PangoFontMap* fontMap();
    // A fresh context on that map, no hinting, so metrics scale linearly.
    static PangoContext* createContext();
    // The parsed description of a font, kept for the process: layouts ask for the same few
    // fonts on every draw. Callers copy it, never change or free it.
    static const PangoFontDescription* fontDescription(const std::string& description);
    // Held around everything that touches the map, its contexts or their layouts: pango's font
    // maps are not safe to use from two threads at once, and corrupt their caches if they are.
    static std::recursive_mutex& pangoLock();
};

} // namespace platform::ui
