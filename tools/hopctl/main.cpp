#include "tools/hopctl/HopctlCommands.h"

#include <iostream>

int main(int argc, char** argv) {
    return hopctl::runHopctlCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                    std::cerr);
}
