#pragma once

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace platform::ui {

// The one font map every layout and render uses: DejaVu only, through a fontconfig
// configuration of our own, so the host's fonts never change a metric or a pixel.
class FontLibrary {
public:
    static PangoFontMap* fontMap();
    // A fresh context on that map, no hinting, so metrics scale linearly.
    static PangoContext* createContext();
};

} // namespace platform::ui
