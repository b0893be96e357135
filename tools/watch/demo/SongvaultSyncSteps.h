#pragma once

namespace watch::demo {

class DemoRun;

// A sync stream from the phone's library, written by mediasync into a pipe that songvaultd
// reads: the progress it reports, the library's revisions before and after, and its tracks.
bool songvaultSyncStep(DemoRun& run);

} // namespace watch::demo
