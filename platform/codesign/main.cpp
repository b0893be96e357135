/*
 * Passes the arguments, program name included, to runSignTool and returns its status.
 */
#include "platform/codesign/SignTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return platform::codesign::runSignTool(args, std::cout, std::cerr);
}
