#pragma once

namespace watch::demo {

class DemoRun;

// The accounts host's calendar owner (Datebook) is asked about a CalDAV account added while
// the local store holds events, replaces the local store with the account's and the stores
// are shown.
bool datebookStep(DemoRun& run);
// The assistant host's video commands (Cuecard) turn subtitles on through the player.
bool cuecardStep(DemoRun& run);
// The accessibility host's bulletin bundle (Speakslate) is initialised and a sample bulletin
// view's elements are read.
bool speakslateStep(DemoRun& run);
// The bulletin host's activity section (Ringfeed) posts a progress bulletin for the move ring;
// clearing it returns the coaching response.
bool ringfeedStep(DemoRun& run);
// The health-daemon host has loaded the activity plug-in (Pulsewell); before any set-up its
// gate drops a stand reminder.
bool pulsewellStep(DemoRun& run);
// After the set-up, the same reminder reaches the notifier; then the weekly-goal notification
// has the bulletin host post the weekly-summary first peekcard.
bool pulsewellAfterSetUpStep(DemoRun& run);

} // namespace watch::demo
