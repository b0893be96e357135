#pragma once

namespace platform::migration {

// The wrapper process's one run: reads the context, checks the bundle and its library again,
// loads the library through the descriptor it checked, calls the plug-in's entry and writes
// its answer. Returns the exit status.
class KQPluginWrapper {
public:
    static int run(int argc, char** argv);
};

} // namespace platform::migration
