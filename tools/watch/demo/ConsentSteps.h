#pragma once

namespace watch::demo {

class DemoRun;

// The installed watch app (its executable swapped for firstapp) asks grantd for the camera; the
// wearer allows, grantd tells the phone, the phone overrules, and a manager reads it back.
bool consentStep(DemoRun& run);

} // namespace watch::demo
