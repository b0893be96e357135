// The cloud-id import through the daemon: mapping files beneath the media root name tracks
// and playlists already in the library and their cloud ids; the entries that are skipped,
// the files that count as absent, and the files that do not decode.
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3StoreItemData.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <cstdio>
#include <unistd.h>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::Array;
using platform::Dictionary;
using platform::Value;

constexpr const char* kMappings = "/private/var/mobile/Media/CloudIDs/";

Value entry(Value persistentID, Value cloudID) {
    return Value(Dictionary{{"persistent-id", std::move(persistentID)}, {"cloud-id", cloudID}});
}

std::string hex(const std::string& decimal) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", std::stoull(decimal));
    return text;
}

class SongvaultdCloudIDImportProcessTest : public SongvaultdProcessFixture {
protected:
    void SetUp() override {
        SongvaultdProcessFixture::SetUp();
        std::vector<platform::medialib::SV3StoreItemProperties> tracks, playlists;
        for (long long n : {1, 2, 3})
            tracks.push_back(
                {{0x6000001, Value(100 + n)}, {0x2000001, Value("Track " + std::to_string(n))}});
        playlists.push_back({{0x6000001, Value(900)}, {0xB000008, Value("Mix")}});
        const Lines lines = steps(kAllowed, {"import", "6", kLibrary, "owned",
                                             "track-data=" + write("store-tracks", tracks),
                                             "playlist-data=" + write("store-playlists", playlists)});
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines.back().rfind("import I1 ok", 0), 0u) << lines.back() << daemonLog();
        tracks_ = column(kLibrary, "SELECT ROWID FROM item ORDER BY title");
        ASSERT_EQ(tracks_.size(), 3u);
        playlist_ = column(kLibrary, "SELECT container_pid FROM container WHERE name = 'Mix'");
        ASSERT_EQ(playlist_.size(), 1u);
        std::filesystem::create_directories(host(kMappings));
    }

    std::string write(const std::string& name,
                      const std::vector<platform::medialib::SV3StoreItemProperties>& items) {
        const std::string path = device.scratch(name);
        auto bytes = platform::medialib::SV3StoreItemData::dataWithItems(items);
        writeBytes(path, *bytes);
        return path;
    }
    static void writeBytes(const std::string& path, const platform::Data& bytes) {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // A mapping file in the media tree; its device path.
    std::string mapping(const std::string& name, Dictionary plist) {
        writeBytes(host(kMappings + name), *platform::writeXmlPropertyList(Value(plist)));
        return kMappings + name;
    }
    std::string import(const std::string& tracks, const std::string& playlists) {
        const Lines lines = steps(
            kAllowed, {"import", "9", kLibrary, "track-data=@" + tracks, "playlist-data=@" + playlists});
        return lines.empty() ? "" : lines.back();
    }
    Lines cloudIDs() {
        return column(kLibrary, "SELECT s.store_longtale_id FROM item i JOIN item_store s ON "
                                "s.item_pid = i.item_pid ORDER BY i.title");
    }
    Lines storeCloudID() {
        return column(kLibrary, "SELECT store_cloud_id FROM container WHERE name = 'Mix'");
    }
    bool logged(const std::string& text) const {
        return daemonLog().find(text) != std::string::npos;
    }

    Lines tracks_;
    Lines playlist_;
};

TEST_F(SongvaultdCloudIDImportProcessTest, OneFileWithBothKeysUpdatesWhatItNamesWell) {
    const std::string both =
        mapping("both.plist",
                {{"tracks",
                  Value(Array{entry(Value(hex(tracks_[0])), Value(1)),
                              // No hexadecimal digit: skipped, whatever its cloud id.
                              entry(Value("zz"), Value(7)), entry(Value(hex(tracks_[1])), Value(0)),
                              entry(Value(hex(tracks_[2])), Value(-5)),
                              // A track's id given as a number names nothing.
                              entry(Value(std::stoll(tracks_[2])), Value(8))})},
                 {"playlists", Value(Array{entry(Value(std::stoll(playlist_[0])), Value(44))})}});
    EXPECT_EQ(import(both, both), "import I1 ok") << daemonLog();
    EXPECT_EQ(cloudIDs(), (Lines{"1", "0", "0"}));
    EXPECT_EQ(storeCloudID(), Lines{"44"});
}

TEST_F(SongvaultdCloudIDImportProcessTest, FilesThatCountAsAbsentStartNoSession) {
    const std::string good =
        mapping("good.plist", {{"tracks", Value(Array{entry(Value(hex(tracks_[0])), Value(5))})}});
    writeBytes(host(kMappings + std::string("empty.plist")), {});
    ASSERT_EQ(::symlink(host(good).c_str(), host(kMappings + std::string("link.plist")).c_str()),
              0);
    const std::string outside = "/private/var/root/good.plist";
    std::filesystem::create_directories(host("/private/var/root"));
    std::filesystem::copy_file(host(good), host(outside));
    struct Case {
        std::string tracks;
        std::string playlists;
    };
    const Case cases[] = {
        {"", ""},
        {kMappings + std::string("empty.plist"), ""},
        {kMappings + std::string("missing.plist"), kMappings + std::string("missing.plist")},
        {kMappings + std::string("link.plist"), ""},
        {outside, ""},
        {"/var/mobile/Media/CloudIDs/../../root/good.plist", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        EXPECT_EQ(import(c.tracks, c.playlists), "import I1 ok");
    }
    EXPECT_EQ(cloudIDs(), (Lines{"0", "0", "0"}));
    EXPECT_FALSE(logged("import session for source 0 begins")) << daemonLog();

    // The same file named the device's other way is read.
    EXPECT_EQ(import("/var/mobile/Media/CloudIDs/good.plist", ""), "import I1 ok");
    EXPECT_EQ(cloudIDs(), (Lines{"5", "0", "0"}));
}

TEST_F(SongvaultdCloudIDImportProcessTest, AnUndecodablePlaylistFileKeepsTheTrackUpdates) {
    const std::string tracks = mapping(
        "tracks.plist", {{"tracks", Value(Array{entry(Value(hex(tracks_[1])), Value(9))})}});
    writeBytes(host(kMappings + std::string("broken.plist")), {'n', 'o', 't', ' ', 'a'});
    const auto revisions = [&] {
        return column(kLibrary,
                      "SELECT COUNT(*) FROM entity_revision WHERE entity_pid = " + tracks_[1]);
    };
    const Lines before = revisions();
    EXPECT_EQ(import(tracks, kMappings + std::string("broken.plist")), "import I1 ok");
    EXPECT_TRUE(logged("Failed to deserialize playlist plist with error"));
    EXPECT_EQ(cloudIDs(), (Lines{"0", "9", "0"}));
    EXPECT_NE(revisions(), before);
}

TEST_F(SongvaultdCloudIDImportProcessTest, AnUndecodableTrackFileFailsAndChangesNothing) {
    writeBytes(host(kMappings + std::string("broken.plist")), {'<', 'p', 'l'});
    const std::string playlists =
        mapping("playlists.plist",
                {{"playlists", Value(Array{entry(Value(std::stoll(playlist_[0])), Value(44))})}});
    EXPECT_EQ(
        import(kMappings + std::string("broken.plist"), playlists).rfind("import I1 error", 0), 0u);
    EXPECT_EQ(storeCloudID(), Lines{"0"});
}

} // namespace
} // namespace svdtest
