// purgectl: plays the platform's purge service towards one registered owner. See
// PurgectlCommand.h.
#include "tools/purgectl/PurgectlCommand.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    int status = purgectl::runPurgectl({argv + 1, argv + argc}, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    // The connection's threads may still be winding down; nothing is left to do.
    std::_Exit(status);
}
