// tubectl: talks to any local service from the command line. See Commands.h.
#include "tools/tubectl/Commands.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    int status = platform::tubectl::runTubectl({argv, argv + argc}, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    // The connection and dispatch threads may still be winding down; nothing is left to do.
    std::_Exit(status);
}
