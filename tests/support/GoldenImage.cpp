/*
 * Compares a rendered image with a stored PNG, byte by byte within each pixel, and turns the
 * outcome into a gtest result. With VELBIN_UPDATE_GOLDENS set to 1 the render is written as the
 * new golden and no comparison runs. Otherwise the golden is loaded, the sizes are checked, and
 * differing pixels are counted while a picture of them is built. The build directory receives
 * images only when the comparison fails.
 */
#include "tests/support/GoldenImage.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace {

// A difference of 16 still passes and 17 does not; all four bytes of a pixel are held to this
// limit.
constexpr int kChannelTolerance = 16;
constexpr double kDifferingShare = 0.005;

int channel(uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xff);
}

bool differs(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(channel(a, shift) - channel(b, shift)) > kChannelTolerance)
            return true;
    return false;
}

std::string buildDir() {
    const char* dir = std::getenv("VELBIN_BUILD_DIR");
    return dir ? dir : ".";
}

} // namespace

::testing::AssertionResult matchesGolden(const platform::ui::WUImage& actual,
                                         const std::string& name) {
    const std::string golden =
        std::string(VELBIN_TEST_SOURCE_DIR) + "/tests/goldens/" + name + ".png";
    const char* update = std::getenv("VELBIN_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        // The name may contain slashes, so the directory to create is taken from the whole path.
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        if (!actual.writePNG(golden))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    auto expected = platform::ui::WUImage::fromPNG(golden, actual.scale());
    const std::string out = buildDir() + "/goldens/" + name;
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    if (!expected) {
        actual.writePNG(out + ".actual.png");
        return ::testing::AssertionFailure() << "no golden " << golden << " (actual in " << out
                                             << ".actual.png; VELBIN_UPDATE_GOLDENS=1 makes it)";
    }
    // The loop below walks both buffers with one index, so equal sizes have to be settled first.
    if (expected->pixelWidth() != actual.pixelWidth() ||
        expected->pixelHeight() != actual.pixelHeight()) {
        actual.writePNG(out + ".actual.png");
        return ::testing::AssertionFailure()
               << name << " is " << actual.pixelWidth() << "x" << actual.pixelHeight()
               << ", the golden " << expected->pixelWidth() << "x" << expected->pixelHeight();
    }
    platform::ui::WUImage diff(actual.pixelWidth(), actual.pixelHeight(), actual.scale());
    size_t differing = 0;
    const size_t count = static_cast<size_t>(actual.pixelWidth()) * actual.pixelHeight();
    for (size_t i = 0; i < count; ++i) {
        const bool off = differs(actual.pixels()[i], expected->pixels()[i]);
        differing += off;
        // Differing pixels turn red, the others a quarter as bright: 0x80 becomes 0x20. The mask
        // drops the bits that the shift carries over from the neighbouring channel.
        diff.pixels()[i] = off ? 0xffff0000u : 0xff000000u | ((actual.pixels()[i] >> 2) & 0x3f3f3f);
    }
    // Of 20000 pixels, 100 may differ; 101 fail.
    if (static_cast<double>(differing) <= kDifferingShare * static_cast<double>(count))
        return ::testing::AssertionSuccess();
    actual.writePNG(out + ".actual.png");
    diff.writePNG(out + ".diff.png");
    return ::testing::AssertionFailure()
           << differing << " of " << count << " pixels of " << name
           << " differ from the golden (see " << out << ".actual.png and .diff.png)";
}

} // namespace testsupport
