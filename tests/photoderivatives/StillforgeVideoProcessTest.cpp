// Video requests through the running service, asked by a signed skyshot: poster frames,
// export-session transcodes, single-pass exports and animated images, with their progress
// followed and cancelled from the client's side.
#include "photoderivatives/SkyshotServicesOptions.h"
#include "platform/media/MVAsset.h"
#include "platform/media/QIVideoMetadata.h"
#include "tests/photoderivatives/StillforgeVideoProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <fstream>
#include <thread>

namespace stftest {
namespace {

using StillforgeVideoProcessTest = StillforgeVideoProcessFixture;
using namespace std::chrono_literals;

// Options reach the client as key=type:value. The constants ending in a colon are prefixes that
// need a value appended: kTarget + "400000" becomes
// "SkyshotServicesOptionTargetFileSizeKey=uint:400000".
const std::string kPreset = "SkyshotServicesOptionExportPresetKey=str:";
const std::string kFileType = "SkyshotServicesOptionOutputFileTypeKey=str:";
// These two are built from kFileType and kPreset, so they must stay below them: globals in one
// source file are initialized in the order they are written.
const std::string kMovieType = kFileType + "com.reelvale.quicktime-movie";
const std::string kSharing = kPreset + "MVAssetExportPresetSnapriver";
const std::string kPassthrough = "SkyshotServicesOptionIsPassthroughConversionKey=bool:true";
// Used with nothing after the colon, this passes an empty signature, which a test below relies on
// to remove one.
const std::string kSignature = "SkyshotServicesOptionOriginatingSignatureKey=str:";
const std::string kTarget = "SkyshotServicesOptionTargetFileSizeKey=uint:";
const std::string kDomain = "SkyshotServicesErrorDomain";

// Builds the whole line the client is expected to print. error(0, "Input file does not exist")
// gives "error SkyshotServicesErrorDomain 0 Input file does not exist (no URL)".
std::string error(int code, const std::string& description, const std::string& url = "no URL") {
    return "error " + kDomain + " " + std::to_string(code) + " " + description + " (" + url + ")";
}

// An error without details.
std::string plain(int code, const std::string& url = "no URL") {
    // The code appears twice, once after the domain and once in the text: plain(5) gives "error
    // SkyshotServicesErrorDomain 5 The operation couldn't be completed.
    // (SkyshotServicesErrorDomain error 5.) (no URL)".
    return error(code,
                 "The operation couldn't be completed. (" + kDomain + " error " +
                     std::to_string(code) + ".)",
                 url);
}

std::string head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), std::streamsize(n));
    // Cut to the bytes really read, so a shorter file gives a shorter string and one that cannot
    // be opened gives an empty one, not zero padding.
    return bytes.substr(0, size_t(in.gcount()));
}

TEST_F(StillforgeVideoProcessTest, PosterFramesAndTheirFailures) {
    // The temporary stream creates the file and closes it at the end of the statement, leaving a
    // movie of zero bytes.
    std::ofstream(media("Movies/empty.mov"));
    std::filesystem::create_symlink(media("Movies/rotated.mov"), media("Movies/linked.mov"));
    // The link's target does not exist, so a poster written through the link would create
    // elsewhere.jpg, which is looked for after the loop.
    std::filesystem::create_symlink(media("elsewhere.jpg"), media("Movies/planted.jpg"));
    // A maximum of 0 sets no limit. In the first case 240x320 is 76,800 pixels and the limit
    // 19,200, a quarter, so each side is halved. An empty size marks a failing case, for which no
    // picture is examined.
    struct Case {
        const char* what;
        std::string input, maximum, destination;
        std::string answer; // "" for "poster <destination>"
        std::string size;
    } cases[] = {
        // 320x240 shown turned a quarter: 240x320, halved to fit a quarter of the pixels.
        {"turned and scaled", "Movies/rotated.mov", "19200", "Movies/p1.jpg", "", "120x160"},
        {"no limit", "Movies/rotated.mov", "0", "Movies/p2.jpg", "", "240x320"},
        {"missing", "Movies/none.mov", "0", "Movies/p3.jpg", error(0, "Input file does not exist"),
         ""},
        {"input through a link", "Movies/linked.mov", "0", "Movies/p4.jpg",
         error(0, "Input file does not exist"), ""},
        {"audio only", "Movies/audio.m4a", "0", "Movies/p5.jpg",
         error(1, "invalid asset dimension for " + url("Movies/audio.m4a")), ""},
        {"truncated", "Movies/truncated.mov", "0", "Movies/p6.jpg",
         error(1, "invalid asset duration for " + url("Movies/truncated.mov")), ""},
        {"no streams at all", "Movies/empty.mov", "0", "Movies/p7.jpg",
         error(1, "invalid asset duration for " + url("Movies/empty.mov")), ""},
        {"destination a link", "Movies/rotated.mov", "0", "Movies/planted.jpg", plain(4), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = one({"poster", url(c.input), c.maximum, url(c.destination)});
        EXPECT_EQ(answer, c.answer.empty() ? "poster " + url(c.destination) : c.answer);
        if (!c.size.empty()) {
            // JPEG files begin with these three bytes, so the check rejects output in another
            // format that happens to have the right dimensions.
            EXPECT_EQ(head(media(c.destination), 3), "\xFF\xD8\xFF");
            EXPECT_EQ(sizeOf(c.destination), c.size);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(media("elsewhere.jpg")));
    // One log line is expected per case, eight in all, so refused inputs and destinations must be
    // logged as well as the two posters that succeed.
    EXPECT_EQ(count(serviceLog(), "Generating poster frame for video at"), std::size(cases))
        << serviceLog();
}

TEST_F(StillforgeVideoProcessTest, TranscodesAndEveryWayTheyEnd) {
    // As with the posters, the target is absent, so a movie written through this link would show
    // up as elsewhere.mov.
    std::filesystem::create_symlink(media("elsewhere.mov"), media("Movies/planted.mov"));
    std::filesystem::create_symlink(media("Movies/rotated.mov"), media("Movies/linked.mov"));
    // The entries in options are passed to the client as they stand. "+progress" makes it print a
    // second line, so the cases that ask for it are the ones with a progress text to compare.
    struct Case {
        const char* what;
        std::string input, destination;
        std::vector<std::string> options;
        std::string answer;   // "" for "transcoded <destination>"
        std::string progress; // the client's last view of the progress, "" when not asked
    } cases[] = {
        {"missing input: answered at once, a progress still returned",
         "Movies/none.mov",
         "Movies/t1.mov",
         {kSharing, kMovieType, "+progress"},
         error(0, "Input file does not exist"),
         "progress 0/1 rising"},
        {"empty adjustments",
         "Movies/rotated.mov",
         "Movies/t2.mov",
         {kSharing, kMovieType, "+progress"},
         "",
         "progress 1/1 rising"},
        {"adjustments rejected",
         "Movies/rotated.mov",
         "Movies/t3.mov",
         {"adjust.rotationDegrees=int:45", kSharing, kMovieType},
         error(1, "Invalid video adjustments"),
         ""},
        {"unknown adjustment",
         "Movies/rotated.mov",
         "Movies/t4.mov",
         {"adjust.sepia=bool:true", kSharing, kMovieType},
         error(1, "Invalid video adjustments"),
         ""},
        {"unsupported file type",
         "Movies/rotated.mov",
         "Movies/t5.mov",
         {kSharing, kFileType + "public.mpeg-4"},
         plain(5),
         ""},
        {"a preset the builder refuses",
         "Movies/audio.m4a",
         "Movies/t6.mov",
         {kSharing, kMovieType},
         plain(6),
         ""},
        {"pass-through", "Movies/rotated.mov", "Movies/t7.mov", {kPassthrough}, "", ""},
        {"a failed export carries the session's error",
         "Movies/truncated.mov",
         "Movies/t8.mov",
         {kPassthrough},
         plain(6, url("Movies/t8.mov")) + " underlying MVMediaErrorDomain -17201",
         ""},
        {"destination a link",
         "Movies/rotated.mov",
         "Movies/planted.mov",
         {kSharing, kMovieType},
         plain(6),
         ""},
        {"input through a link",
         "Movies/linked.mov",
         "Movies/t10.mov",
         {kSharing, kMovieType},
         error(0, "Input file does not exist"),
         ""},
        {"cancelled while exporting",
         "Movies/long.mov",
         "Movies/t9.mov",
         {kSharing, kMovieType, "+cancel", "+progress"},
         plain(7, url("Movies/t9.mov")),
         "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"transcode", url(c.input), url(c.destination)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto lines = steps(kAllowed, args);
        ASSERT_FALSE(lines.empty());
        // The first line carries the outcome. The service log is printed on a mismatch, because
        // the client's answer may not say what went wrong inside the service.
        EXPECT_EQ(lines[0], c.answer.empty() ? "transcoded " + url(c.destination) : c.answer)
            << serviceLog();
        if (!c.progress.empty()) {
            ASSERT_EQ(lines.size(), 2u);
            // The text may be just part of the line, hence a search and not a comparison.
            EXPECT_NE(lines[1].find(c.progress), std::string::npos) << lines[1];
        }
    }
    EXPECT_FALSE(std::filesystem::exists(media("elsewhere.mov")));
    // The case with empty adjustments is opened again to see that the answer was backed by a
    // playable result: it must have a video track and the full two seconds of the source.
    auto copy = platform::media::MVAsset::assetWithURL(media("Movies/t2.mov"));
    ASSERT_TRUE(copy && copy->firstVideoTrack());
    EXPECT_NEAR(copy->duration().seconds(), 2, 0.2);
    // The log names the input of the cancelled request, whereas the error sent to the client names
    // the destination.
    EXPECT_NE(serviceLog().find("Cancellation request for video " + url("Movies/long.mov")),
              std::string::npos);
}

TEST_F(StillforgeVideoProcessTest, TranscodesKeepTheTrimAndCarryTheSignature) {
    // The adjustment, the preset and the signature travel in one request, so this also shows that
    // they do not displace each other.
    EXPECT_EQ(one({"transcode", url("Movies/rotated.mov"), url("Movies/trim.mov"),
                   "adjust.trimEndSeconds=double:1", kSharing, kMovieType, kSignature + "SIG"}),
              "transcoded " + url("Movies/trim.mov"));
    auto copy = platform::media::MVAsset::assetWithURL(media("Movies/trim.mov"));
    ASSERT_TRUE(copy);
    // The rotated clip lasts about 2 s, as the previous test measures, so an untrimmed copy would
    // miss this tolerance.
    EXPECT_NEAR(copy->duration().seconds(), 1, 0.2);
    const std::string key = platform::media::QIVideoMetadata::keyForType(2);
    auto items = copy->metadata();
    // The item is compared as key and value together, so the right key with another signature
    // would not pass.
    EXPECT_NE(std::find(items.begin(), items.end(), platform::media::MVMetadataItem{key, "SIG"}),
              items.end());
    // An empty signature takes the type away again.
    EXPECT_EQ(one({"transcode", url("Movies/trim.mov"), url("Movies/cleared.mov"), kPassthrough,
                   kSignature}),
              "transcoded " + url("Movies/cleared.mov"));
    // This movie was made from trim.mov, which was just shown to carry the signature. Its absence
    // here therefore means removal, not that it was never there.
    auto cleared = platform::media::MVAsset::assetWithURL(media("Movies/cleared.mov"));
    ASSERT_TRUE(cleared);
    for (const auto& item : cleared->metadata())
        EXPECT_NE(item.key, key);
}

TEST_F(StillforgeVideoProcessTest, SinglePassExportsAndTheirFailures) {
    std::filesystem::create_symlink(media("elsewhere.mov"), media("Movies/planted.mov"));
    std::filesystem::create_symlink(media("Movies/rotated.mov"), media("Movies/linked.mov"));
    // Given in bytes, since it is compared with the file's size on disk below.
    const uint64_t target = 400'000;
    // Two error domains occur. Unreadable inputs are reported in the exporter's own domain, while
    // cancelling and a bad destination use the service's. The cancel error names no URL here,
    // unlike the one from a transcode, and carries the exporter's error beneath it.
    struct Case {
        const char* what;
        std::string input, destination;
        std::vector<std::string> options;
        std::string answer; // "" for "exported <destination>"
        std::string progress;
    } cases[] = {
        {"near the target size",
         "Movies/long.mov",
         "Movies/s1.mov",
         {kTarget + std::to_string(target), "+progress"},
         "",
         "progress 100/100 rising"},
        {"cancelled",
         "Movies/long.mov",
         "Movies/s2.mov",
         {"+cancel", "+progress"},
         plain(7) + " underlying QIVideoExportErrorDomain 5",
         "cancelled"},
        {"destination a link", "Movies/rotated.mov", "Movies/planted.mov", {}, plain(6), ""},
        {"input through a link",
         "Movies/linked.mov",
         "Movies/s4.mov",
         {},
         "error QIVideoExportErrorDomain 1 Input file does not exist (no URL)",
         ""},
        {"missing input",
         "Movies/none.mov",
         "Movies/s3.mov",
         {},
         "error QIVideoExportErrorDomain 1 Input file does not exist (no URL)",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"singlepass", url(c.input), url(c.destination)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto lines = steps(kAllowed, args);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.answer.empty() ? "exported " + url(c.destination) : c.answer)
            << serviceLog();
        if (!c.progress.empty()) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[1].find(c.progress), std::string::npos) << lines[1];
        }
    }
    // A missing file makes file_size throw, which also fails the test.
    const double size = double(std::filesystem::file_size(media("Movies/s1.mov")));
    // Ten percent either way allows 360,000 to 440,000 bytes.
    EXPECT_NEAR(size, double(target), 0.1 * double(target));
    EXPECT_FALSE(std::filesystem::exists(media("elsewhere.mov")));
    // The client's cancel ran the item's own handler, chained behind the service's.
    EXPECT_NE(serviceLog().find(" cancelled\n"), std::string::npos) << serviceLog();
}

TEST_F(StillforgeVideoProcessTest, AnimatedImagesRiseToTheirTotalAndFailOrCancelApart) {
    std::ofstream(media("Movies/empty.mov"));
    std::filesystem::create_symlink(media("Movies/rotated.mov"), media("Movies/linked.mov"));
    std::filesystem::create_symlink(media("elsewhere.gif"), media("Movies/planted.gif"));
    // This is the largest signed 64-bit number, 2^63 - 1. It stays a string because it is just
    // compared with printed text.
    const std::string total = "9223372036854775807";
    // The failures share one code, 8, whether the input or the destination is at fault; cancelling
    // has its own, 9.
    struct Case {
        const char* what;
        std::string input, destination;
        bool cancel;
        std::string answer; // "" for "gif <destination>"
        std::string progress;
    } cases[] = {
        {"made", "Movies/rotated.mov", "Movies/g1.gif", false, "",
         "progress " + total + "/" + total + " rising"},
        {"cancelled", "Movies/long.mov", "Movies/g2.gif", true, plain(9), "cancelled"},
        {"no picture to make it of", "Movies/audio.m4a", "Movies/g3.gif", false, plain(8), ""},
        {"no movie", "Movies/empty.mov", "Movies/g4.gif", false, plain(8), ""},
        {"input through a link", "Movies/linked.mov", "Movies/g5.gif", false, plain(8), ""},
        {"destination a link", "Movies/rotated.mov", "Movies/planted.gif", false, plain(8), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Progress is requested in each case here, so two lines must come back even when the
        // conversion fails.
        std::vector<std::string> args{"gif", url(c.input), url(c.destination), "+progress"};
        if (c.cancel)
            args.push_back("+cancel");
        auto lines = steps(kAllowed, args);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.answer.empty() ? "gif " + url(c.destination) : c.answer);
        // An empty string is found at position 0 of any line, so the cases with no progress text
        // check just that the second line is there.
        EXPECT_NE(lines[1].find(c.progress), std::string::npos) << lines[1];
    }
    // The file must start with the GIF signature, so a reply of success with other contents fails.
    EXPECT_EQ(head(media("Movies/g1.gif"), 6), "GIF89a");
    EXPECT_FALSE(std::filesystem::exists(media("elsewhere.gif")));
}

TEST_F(StillforgeVideoProcessTest, AnimatedImagesOfTwoConnectionsRunOneAfterTheOther) {
    // Sized before the thread starts. Each side writes its own element and the vector never grows,
    // so no lock is needed, and the answers are read after the join.
    std::vector<std::string> answers(2);
    {
        std::thread other([&] {
            answers[1] = one({"gif", url("Movies/long.mov"), url("Movies/b.gif")});
        });
        // The shorter clip is requested while the other request may be running. Either may be
        // served first; the check below does not depend on which.
        answers[0] = one({"gif", url("Movies/rotated.mov"), url("Movies/a.gif")});
        other.join();
    }
    EXPECT_EQ(answers[0], "gif " + url("Movies/a.gif"));
    EXPECT_EQ(answers[1], "gif " + url("Movies/b.gif"));
    // Each conversion ends before the next begins.
    const std::string log = serviceLog();
    // Collects the letter before each match, so one conversion after the other reads "gdgd", while
    // overlapping ones would read "ggdd". The ++at steps past the match just found; without it the
    // search would find the same place forever.
    std::vector<char> order;
    for (size_t at = 0; (at = log.find(" GIF for video at ", at)) != std::string::npos; ++at)
        order.push_back(log[at - 1]); // "Generating" ends in g, "Finished" in d
    EXPECT_EQ(std::string(order.begin(), order.end()), "gdgd") << log;
}

TEST_F(StillforgeVideoProcessTest, AClientKilledMidExportLeavesTheServiceServing) {
    // Started directly because the test needs a handle on the running client to kill it, where
    // one() gives back just its answer.
    auto client = device.startProgram(
        {testsupport::builtProgram(std::string("tests/photoderivatives/clients/") + kAllowed),
         "transcode", url("Movies/long.mov"), url("Movies/killed.mov"), kSharing, kMovieType},
        device.scratch("killed.out"));
    ASSERT_TRUE(client);
    // Waiting for the log line makes sure that the request has reached the service. Killing the
    // client sooner might test no more than a lost connection. The long clip leaves time for the
    // kill to land during the export.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return serviceLog().find("Transcoding video at") != std::string::npos; }, 30s))
        << serviceLog();
    // SIGKILL cannot be caught, so the client has no chance to cancel its request or say goodbye.
    // The wait that follows gives it up to 10 s to be gone.
    client->kill(SIGKILL);
    client->wait(10s);
    // A new video request is used, not just a status, to show that the abandoned export does not
    // block later work.
    EXPECT_EQ(one({"poster", url("Movies/rotated.mov"), "0", url("Movies/after.jpg")}),
              "poster " + url("Movies/after.jpg"));
    EXPECT_EQ(one({"status"}), "status 1");
}

} // namespace
} // namespace stftest
