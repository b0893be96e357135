#pragma once

namespace watch {

// `watch cities ROOT set|add|remove ID...`: edits the wearer's world clock list as another
// process would (the phone's sync, say) and posts that it changed. Its own command line:
// argv[0] is "cities".
int citiesCommand(int argc, char** argv);

} // namespace watch
