/*
 * Sends pictures through the shared artwork service and checks the ASTC files it writes, or the
 * error it reports. The same computed gradient is written as PNG or JPEG and later compared with
 * the decoded result, so no picture files are needed. A helper turns the service's callback into a
 * plain return value, which lets the tests read as straight sequences. The error cases also check
 * that a failed conversion leaves nothing behind.
 */
#include "platform/mediaservices/JTRArtworkService.h"

#include "platform/mediaservices/ArtworkImage.h"
#include "platform/mediaservices/AstcEncoder.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace ms = platform::mediaservices;
using ms::JTRArtworkService;
using ms::JTRArtworkServiceConversionRequest;

// A smooth picture that 4x4 blocks keep well: a gradient per channel.
std::vector<uint8_t> gradient(uint32_t width, uint32_t height) {
    // Both sides must be at least 2, because the gradient divides by width - 1 and height - 1. At
    // width 37 red runs from 0 at x = 0 through 127 at x = 18 to 255 at x = 36.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 255 / (width - 1));
            p[1] = uint8_t(y * 255 / (height - 1));
            p[2] = 128;
            p[3] = 255;
        }
    return rgba;
}

void writePng(const std::string& path, uint32_t width, uint32_t height) {
    // libpng's simplified interface expects the structure zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    auto pixels = gradient(width, height);
    // The row stride 0 tells libpng that the rows are packed without gaps, as gradient makes them.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
}

void writeJpeg(const std::string& path, uint32_t width, uint32_t height) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // own errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    // This libjpeg-turbo colour space takes the four-byte pixels as they are and drops the alpha,
    // as JPEG stores none. It has to be set before jpeg_set_defaults, which picks the file's
    // colour space from it.
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    auto pixels = gradient(width, height);
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (info.next_scanline < height) {
        JSAMPROW row = &pixels[size_t(info.next_scanline) * width * 4];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The file is closed last, since jpeg_finish_compress still writes to it and libjpeg does not
    // close it.
    std::fclose(file);
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The error, or none, that the service's completion got, and whether it ran on the caller's
// thread.
struct Outcome {
    std::optional<platform::Error> error;
    bool onCallerThread = true;
};

// Blocks until the completion has run, which is why the callback may capture these locals by
// reference. A completion that is never called would hang the test here.
Outcome convert(const std::string& source, const std::string& destination, int64_t format = 2) {
    std::promise<Outcome> done;
    const auto caller = std::this_thread::get_id();
    JTRArtworkService::sharedService().sendRequest(
        JTRArtworkServiceConversionRequest(source, destination, format),
        [&](const std::optional<platform::Error>& error) {
            done.set_value({error, std::this_thread::get_id() == caller});
        });
    return done.get_future().get();
}

TEST(JTRArtworkService, PngAndJpegBecomeAstcFilesOfTheirSizeThatDecodeBackClose) {
    testsupport::TempDir tmp;
    struct Case {
        const char* name;
        void (*write)(const std::string&, uint32_t, uint32_t);
        uint32_t width, height;
    };
    // 37 by 22 is no multiple of the block size, so it needs partly filled blocks at the right and
    // lower edges; 64 by 48 divides evenly.
    for (const Case& c :
         {Case{"cover.png", writePng, 37, 22}, Case{"cover.jpg", writeJpeg, 64, 48}}) {
        SCOPED_TRACE(c.name);
        std::string source = tmp.path() + "/" + c.name;
        std::string destination = source + ".astc";
        c.write(source, c.width, c.height);
        Outcome outcome = convert(source, destination);
        ASSERT_FALSE(outcome.error) << outcome.error->description();
        EXPECT_FALSE(outcome.onCallerThread);

        auto file = readAll(destination);
        ASSERT_GE(file.size(), 16u);
        // An ASTC file starts with a four-byte magic number followed by the block size, here 4 by
        // 4 by 1.
        const uint8_t magic[] = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1};
        EXPECT_TRUE(std::equal(std::begin(magic), std::end(magic), file.begin()));
        // Width, height and depth take three bytes each, lowest first: a width of 37 is stored as
        // 37, 0, 0.
        EXPECT_EQ(file[7] | file[8] << 8 | file[9] << 16, int(c.width));
        EXPECT_EQ(file[10] | file[11] << 8 | file[12] << 16, int(c.height));
        EXPECT_EQ(file[13] | file[14] << 8 | file[15] << 16, 1);
        // Each block takes 16 bytes after a 16-byte header. For 37 by 22 that is 10 * 6 blocks, so
        // 16 + 960 = 976 bytes; for 64 by 48 it is 16 + 16 * 12 * 16 = 3088.
        EXPECT_EQ(file.size(), 16 + ((c.width + 3) / 4) * ((c.height + 3) / 4) * 16);

        auto back = ms::AstcEncoder::decodeFile(file);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->width, c.width);
        ASSERT_EQ(back->height, c.height);
        auto original = gradient(c.width, c.height);
        int worst = 0;
        for (size_t i = 0; i < original.size(); ++i)
            worst = std::max(worst, std::abs(int(original[i]) - int(back->rgba[i])));
        // Both formats lose detail, so the limit is on the worst single channel value and not on
        // equality. Alpha counts too, and must come back near 255 even from the JPEG.
        EXPECT_LE(worst, 24);
    }
}

TEST(JTRArtworkService, WhatIsNoImageGivesCodeOneAndAnUnwritableDestinationAnother) {
    testsupport::TempDir tmp;
    std::ofstream(tmp.path() + "/notes.png") << "just some text, not a picture";
    std::string truncated = tmp.path() + "/truncated.png";
    writePng(truncated, 16, 16);
    // The first 60 bytes still hold the PNG signature and header chunk, 33 bytes together, so the
    // file looks like a picture until its data runs out.
    std::filesystem::resize_file(truncated, 60);
    writePng(tmp.path() + "/good.png", 8, 8);
    std::filesystem::create_directory(tmp.path() + "/readonly");
    ::chmod((tmp.path() + "/readonly").c_str(), 0555);
    std::ofstream(tmp.path() + "/plain file") << "x";
    std::filesystem::create_directory(tmp.path() + "/a folder.astc");

    struct Case {
        std::string source, destination;
        int64_t format;
        int64_t code;
    };
    // Code 1 covers a source that cannot be read as a picture, and also format 7 with a good
    // source. Code 2 covers the destination, and its rows all use the good picture so that nothing
    // else can fail.
    std::vector<Case> cases = {
        {tmp.path() + "/notes.png", tmp.path() + "/a.astc", 2, 1},
        {truncated, tmp.path() + "/b.astc", 2, 1},
        {tmp.path() + "/missing.png", tmp.path() + "/c.astc", 2, 1},
        {tmp.path() + "/good.png", tmp.path() + "/d.astc", 7, 1},
        {tmp.path() + "/good.png", tmp.path() + "/no folder/f.astc", 2, 2},
        {tmp.path() + "/good.png", tmp.path() + "/plain file/g.astc", 2, 2},
    };
    // Modes do not stop root, so the read-only folder counts only for another user.
    if (::geteuid() != 0)
        cases.push_back({tmp.path() + "/good.png", tmp.path() + "/readonly/e.astc", 2, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        Outcome outcome = convert(c.source, c.destination, c.format);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), ms::kJTRArtworkServiceErrorDomain);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_FALSE(std::filesystem::exists(c.destination));
    }
    // A folder in the destination's place is not replaced.
    Outcome onFolder = convert(tmp.path() + "/good.png", tmp.path() + "/a folder.astc");
    ASSERT_TRUE(onFolder.error);
    EXPECT_EQ(onFolder.error->code(), 2);
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path() + "/a folder.astc"));
    // The six entries are the three PNG names, the plain file and the two folders. A partial or
    // temporary file left here by a failed conversion would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()),
                            std::filesystem::directory_iterator()),
              6);
    ::chmod((tmp.path() + "/readonly").c_str(), 0755);
}

} // namespace
