#pragma once

namespace meridians {

// A list row's layout, chosen once per process by the screen size.
struct WorldClockListCellConstants {
    float textInset;       // horizontal inset of the texts from the row edges
    float platterInset;    // horizontal inset of the platter
    float platterPadding;  // vertical inset of the platter
    float cityBaseline;    // below the platter top
    float cityFontSize;    // medium weight
    float timeBaseline;    // below the city-name baseline
    float timeFontSize;    // regular weight
    float dayBaseline;     // below the time baseline
    float dayFontSize;     // medium weight
    float bottomSpace;     // below the day-line baseline
    float arabicCityRaise; // for a name all in Arabic letters
};

} // namespace meridians
