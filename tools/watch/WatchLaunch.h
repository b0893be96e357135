#pragma once

namespace watch {

// `watch launch ROOT APP [--variant N] [--rtl] [--url U] [--script F] [--shots DIR]`: runs
// ROOT/Applications/APP.app/APP as its own process, playing the script and writing its shots
// as DIR/NAME.png. Its own command line: argv[0] is "launch".
int launchCommand(int argc, char** argv);

} // namespace watch
