#pragma once

namespace watch::demo {

class DemoRun;

// The account's purchase history as QTAP payload files in the media folder, imported by
// songvaultd as source 1: its progress, and the tracks and playlist it leaves in the library.
bool songvaultPurchaseStep(DemoRun& run);

} // namespace watch::demo
