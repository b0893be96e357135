#pragma once

// Whether the current locale measures in metric units (ICU's measurement system of the
// locale: the United States, Liberia and Myanmar are not).
bool VGUICurrentLocaleUsesMetricSystem();
