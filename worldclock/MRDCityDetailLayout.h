#pragma once

namespace meridians {

// The city page's and its tiles' measures in points, for the device's size.
struct MRDCityDetailLayout {
    float dotSize;
    float dotStrokeWidth;
    float labelFontSize;
    float timeFontSize;
    float timeFontSizeForFit;
    float nameBaseline;   // below the map's bottom
    float timeBaseline;   // below the name's baseline
    float sunTimeSpacing; // between the time's and the sun times' baselines
    float sideMargin;
    float sunCaptionBaseline;   // below the map's bottom
    float sunsetCaptionSpacing; // below the sunrise caption's baseline
    float sunIconGap;
    float spareA;
    float spareB;
    float nameSlotTop;
    float timeSlotTop;
    float sunSlotTop;
};

// Chosen by the device's size: the compact one or the large one.
MRDCityDetailLayout MRDCurrentCityDetailLayout();

} // namespace meridians
