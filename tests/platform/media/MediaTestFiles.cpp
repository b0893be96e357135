/*
 * Keeps one temporary directory and one set of movie fixtures for the test program, both made on
 * first use.
 */
#include "tests/platform/media/MediaTestFiles.h"

#include "tests/support/TempDir.h"

#include <fstream>

namespace mediatest {
namespace {

testsupport::TempDir& directory() {
    static testsupport::TempDir dir("media");
    return dir;
}

} // namespace

const testsupport::MovieFixtures& fixtures() {
    // Calling directory() here completes the directory first, so it is also destroyed after the
    // fixtures.
    static testsupport::MovieFixtures made(directory().path());
    return made;
}

std::string scratchPath(const std::string& name) {
    return directory().file(name);
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace mediatest
