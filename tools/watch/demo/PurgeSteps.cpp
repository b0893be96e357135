/*
 * Fills the caches of the installed apps and plug-ins, then uses purgectl to ask the purge service
 * how much it could free and to request one byte of it. The containers come from the registry's
 * listing, and hoardtrimStep uses that one list throughout: to write the files, to name their
 * owners and to see afterwards whose files are gone. The fill has to come before the first
 * question, which fails the step if nothing is purgeable.
 */
#include "tools/watch/demo/PurgeSteps.h"

#include "platform/foundation/PropertyList.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"

#include <filesystem>
#include <fstream>

namespace watch::demo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCachesService = "com.velbin.mobile.hoard_purge_app_container_caches";
constexpr size_t kFileBytes = 16 * 1024;

// What the app would have cached: a few files of real bytes below its Library/Caches.
bool fillCaches(const std::string& caches, size_t files) {
    std::error_code ec;
    fs::create_directories(caches, ec);
    for (size_t n = 0; n < files; ++n) {
        std::ofstream out(caches + "/cached-" + std::to_string(n), std::ios::binary);
        out << std::string(kFileBytes, 'c');
        if (!out)
            return false;
    }
    return true;
}

size_t filesIn(const std::string& directory) {
    size_t n = 0;
    std::error_code ec;
    // A directory that no longer exists counts as 0 files, so a cache removed along with its
    // directory also counts as emptied.
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file(ec);
    return n;
}

// The amount purgectl printed for the operation; -1 when it printed none.
int64_t amountIn(const std::string& out, const char* operation) {
    // -1 covers output that is no dictionary, has no entry for the operation or has no amount in
    // it, and so stays distinct from an answer of 0.
    auto plist = platform::readPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    if (!plist.ok() || !plist->isDictionary())
        return -1;
    auto entry = platform::get<platform::Dictionary>(plist->asDictionary(), operation);
    return entry ? platform::getOr<int64_t>(*entry, "HOARD_PURGE_AMOUNT", -1) : -1;
}

struct Cache {
    std::string owner; // the app or plug-in
    std::string path;  // on the host
};

// The data containers `workspacectl list` names (device paths), the apps' and their
// plug-ins', each under the name of its bundle.
std::vector<Cache> containersListed(DemoRun& run, const std::string& out) {
    std::vector<Cache> caches;
    std::string owner;
    // The owner carries over from line to line: an indent of two starts an app, a "plug-in " line
    // changes the owner to that plug-in, and a container goes to whichever came last. An app's own
    // container therefore has to be listed before its plug-ins. The cuts at 8 and 16 are the
    // lengths of the two labels.
    for (const auto& line : linesOf(out)) {
        const size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos)
            continue;
        const std::string item = line.substr(text);
        if (text == 2)
            owner = item.substr(0, item.find(' '));
        else if (item.rfind("plug-in ", 0) == 0)
            owner = item.substr(8, item.find(' ', 8) - 8);
        else if (item.rfind("data container: ", 0) == 0)
            caches.push_back({owner, run.hostPath(item.substr(16)) + "/Library/Caches"});
    }
    return caches;
}

std::string kib(int64_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

} // namespace

bool hoardtrimStep(DemoRun& run) {
    auto list = run.run("workspacectl", {"list"});
    const std::vector<Cache> caches = containersListed(run, list.out);
    if (caches.empty())
        return run.failed("the registry lists no data container", list);
    // Each a little more than the one before, so that the smallest goes first.
    std::vector<std::string> names;
    // Container i gets 2 * (i + 1) files of 16 KiB: 32 KiB for the first, 64 KiB for the second,
    // 96 KiB for the third.
    for (size_t i = 0; i < caches.size(); ++i) {
        if (!fillCaches(caches[i].path, 2 * (i + 1)))
            return run.fail("the caches of " + caches[i].owner + " could not be written");
        names.push_back(caches[i].owner + " (" + kib(int64_t(2 * (i + 1) * kFileBytes)) + ")");
    }
    run.say("the apps and plug-ins wrote caches: " + listed(names));

    auto asked = run.run("purgectl", {kCachesService, "purgeable", "--volume", "/private/var"});
    const int64_t purgeable = amountIn(asked.out, "HOARD_PURGE_PURGEABLE_OPERATION");
    if (!asked.ok() || purgeable <= 0)
        return run.failed("purgectl got no purgeable space from Hoardtrim", asked);
    run.say("purgectl asked Hoardtrim, which svcmgr started for the purge service, how much app "
            "cache it could free: " +
            kib(purgeable));

    auto purged = run.run("purgectl", {kCachesService, "purge", "--amount", "1", "--urgency", "3",
                                       "--volume", "/private/var"});
    const int64_t freed = amountIn(purged.out, "HOARD_PURGE_PURGE_OPERATION");
    if (!purged.ok() || freed < 0)
        return run.failed("Hoardtrim did not answer the purge", purged);
    std::vector<std::string> emptied, kept;
    // One file left is enough to count a cache as kept, so only wholly cleared ones are named as
    // emptied.
    for (const auto& cache : caches)
        (filesIn(cache.path) == 0 ? emptied : kept).push_back(cache.owner);
    run.say("then for 1 byte of it: Hoardtrim freed " + kib(freed) + ", emptying the caches of " +
            (emptied.empty() ? std::string("no app") : listed(emptied)) +
            (kept.empty() ? std::string() : "; those of " + listed(kept) + " stay"));
    return !emptied.empty() || run.fail("Hoardtrim emptied no cache");
}

} // namespace watch::demo
