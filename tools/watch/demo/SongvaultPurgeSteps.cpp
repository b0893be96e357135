/*
 * Puts a cached cover of known size on disk and checks that songvaultd, asked through purgectl,
 * counts at least that much as purgeable. The file has to be there before the question, since its
 * size is the least the answer may be. The step only asks for the amount and requests no purge.
 */
#include "tools/watch/demo/SongvaultPurgeSteps.h"

#include "platform/foundation/PropertyList.h"
#include "platform/hearthcast/HZLibraryCaches.h"
#include "tools/watch/demo/DemoRun.h"

#include <filesystem>
#include <fstream>

namespace watch::demo {

namespace {

constexpr const char* kPurgeService = "com.velbin.songvaultd.hoardpurge";
constexpr size_t kCacheBytes = 256 * 1024;

// A number of purgectl's answer to the purgeable operation; -1 when it printed none.
int64_t purgeableIn(const std::string& out, const char* key) {
    auto plist = platform::readPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    if (!plist.ok() || !plist->isDictionary())
        return -1;
    // The numbers are one level down, in a dictionary under the operation's name. A missing
    // dictionary and a missing key both give -1.
    auto entry = platform::get<platform::Dictionary>(plist->asDictionary(),
                                                     "HOARD_PURGE_PURGEABLE_OPERATION");
    return entry ? platform::getOr<int64_t>(*entry, key, -1) : -1;
}

} // namespace

bool songvaultPurgeStep(DemoRun& run) {
    const std::string cache =
        run.hostPath(std::string(platform::hearthcast::HZLibraryCaches::kRootDirectory) +
                     "/Living Room Library");
    std::error_code ec;
    std::filesystem::create_directories(cache + "/artwork", ec);
    // The temporary stream is closed at the end of this statement, so the 262144 bytes are handed
    // over before purgectl runs.
    std::ofstream(cache + "/artwork/cover.jpg", std::ios::binary) << std::string(kCacheBytes, 'a');
    run.say("a shared library browsed over Hearthcast cached " +
            std::to_string(kCacheBytes / 1024) + " KiB of artwork");
    auto asked = run.run(
        "purgectl", {kPurgeService, "purgeable", "--urgency", "4", "--volume", "/private/var"});
    const int64_t purgeable = purgeableIn(asked.out, "HOARD_PURGE_AMOUNT");
    // An unreadable answer gives -1, which is below the cover's size too, so this comparison also
    // covers it.
    if (!asked.ok() || purgeable < int64_t(kCacheBytes))
        return run.failed("purgectl got no purgeable space from songvaultd", asked);
    run.say("purgectl asked songvaultd, at the highest urgency, what the device's library and the "
            "Hearthcast caches could free: " +
            std::to_string(purgeable / 1024) + " KiB, to be freed within " +
            std::to_string(purgeableIn(asked.out, "HOARD_PURGE_PURGE_TIMEOUT")) + " s");
    return true;
}

} // namespace watch::demo
