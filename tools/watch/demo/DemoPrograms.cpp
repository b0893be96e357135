/*
 * Finds a build file's path by scanning a compile-time table filled from DemoProgramTable.inc; the
 * first row with exactly that name wins.
 */
#include "tools/watch/demo/DemoPrograms.h"

#include <iterator>

namespace watch::demo {

namespace {

struct BuiltFile {
    std::string_view name;
    std::string_view path;
};

constexpr BuiltFile kBuiltFiles[] = {
#include "DemoProgramTable.inc"
};

} // namespace

std::string builtFile(std::string_view name) {
    for (const auto& file : kBuiltFiles)
        if (file.name == name)
            return std::string(file.path);
    return {};
}

} // namespace watch::demo
