#pragma once

namespace watch::demo {

class DemoRun;

// One app's road, end to end: the phone sends version 2.0 of the fixture app to wareferryd;
// the registry installs it through Bundlewright and crated; the watcher tells the phone;
// tetherd hands the link the app's companion and the app answers the phone; the registry
// observer's delta session carries the app back to the phone.
bool roadStep(DemoRun& run);

} // namespace watch::demo
