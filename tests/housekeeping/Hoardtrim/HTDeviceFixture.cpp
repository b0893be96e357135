#include "tests/housekeeping/Hoardtrim/HTDeviceFixture.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/usagehistory/UsageHistoryStore.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/housekeeping/Hoardtrim/HTTestFiles.h"
#include "tests/support/TimeScale.h"

#include <chrono>
#include <filesystem>

namespace hoardtrimtest {

using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace fs = std::filesystem;
namespace rec = platform::workspace::record;

namespace {

std::string nameOf(const FixtureApp& app) {
    return app.id.value_or("no-identifier");
}

} // namespace

HTDevice::HTDevice()
    : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true, true}) {}

std::string HTDevice::dataContainer(const std::string& name) const {
    return device_.hostPath("/private/var/mobile/Containers/Data/Application/" + name);
}

std::string HTDevice::groupContainer(const std::string& group) const {
    return device_.hostPath("/private/var/mobile/Containers/Shared/AppGroup/" + group);
}

size_t HTDevice::filesBelow(const std::string& directory) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        n += !it->is_directory(ec);
    return n;
}

uint64_t HTDevice::allocatedBelow(const std::string& directory) {
    uint64_t bytes = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory(ec))
            bytes += allocated(it->path().string());
    return bytes;
}

void HTDevice::start(const std::vector<FixtureApp>& apps, bool multiUser) {
    Dictionary records;
    const auto now = platform::Date::fromSystemClock(std::chrono::system_clock::now());
    for (const auto& app : apps) {
        const std::string name = nameOf(app);
        Dictionary info = app.info;
        Dictionary record{
            {rec::bundleURL,
             device_.hostPath("/private/var/containers/Bundle/" + name + "/" + name + ".app")},
            {rec::bundleType, app.bundleType},
            {rec::dataContainerURL, dataContainer(name)},
            {rec::staticDiskUsage, app.staticBytes.value_or(1000)},
            {rec::dynamicDiskUsage, app.dynamicBytes.value_or(uint64_t(app.cacheBytes + 50000))}};
        if (app.id) {
            record[rec::bundleIdentifier] = *app.id;
            record[rec::applicationIdentifier] = *app.id;
        }
        Dictionary groups;
        for (const auto& group : app.groups)
            groups[group] = groupContainer(group);
        record[rec::groupContainerURLs] = groups;
        if (app.plugIn) {
            fillCaches(cachesOf(*app.plugIn), app.plugInCacheBytes);
            record[rec::addonkitPlugins] =
                Array{Value(Dictionary{{rec::bundleIdentifier, *app.plugIn},
                                       {rec::dataContainerURL, dataContainer(*app.plugIn)},
                                       {rec::infoDictionary, app.plugInInfo}})};
        }
        record[rec::infoDictionary] = info;
        records[name] = record;
        fillCaches(cachesOf(name), app.cacheBytes);
        if (app.usedDaysAgo && app.id) {
            ASSERT_TRUE(platform::usagehistory::UsageHistoryStore::recordUse(
                *app.id, platform::Date(now.secondsSinceReference() - *app.usedDaysAgo * 86400)));
        }
    }
    const std::string store =
        device_.hostPath(std::string(platform::workspace::kWorkspaceStoreDirectory) + "/" +
                         platform::workspace::kWorkspaceStoreName);
    fs::create_directories(fs::path(store).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(
                    store,
                    Value(Dictionary{{"KnowledgeUUID", platform::Uuid::random().string()},
                                     {"SequenceNumber", uint64_t(1)},
                                     {"Applications", records},
                                     {"Placeholders", Dictionary{}}}),
                    platform::PropertyListFormat::Binary, 0600)
                    .ok());
    auto started = device_.start();
    ASSERT_TRUE(started.ok()) << started.error().description();
    ASSERT_EQ(platform::simkernel::hostSetMultiuserConfigFlags(
                  multiUser ? platform::simkernel::kMultiuserModeFlag : 0),
              kDKReturnSuccess);
}

static HTDevice::Reply replyOf(const testsupport::Device::RunResult& run) {
    HTDevice::Reply reply{run.exitCode, {}, run.err};
    if (run.exitCode != 0)
        return reply;
    auto plist = platform::readPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
    EXPECT_TRUE(plist.ok() && plist->isDictionary()) << run.out;
    if (plist.ok() && plist->isDictionary())
        reply.body = plist->asDictionary();
    return reply;
}

HTDevice::Reply HTDevice::purgectl(const std::vector<std::string>& args) {
    return replyOf(device_.run(PURGECTL, args));
}

HTDevice::Reply HTDevice::send(const std::string& service, const Dictionary& request,
                               const std::string& program) {
    static int sent = 0;
    const std::string file = device_.scratch("request-" + std::to_string(++sent) + ".plist");
    EXPECT_TRUE(platform::writePropertyListFile(file, Value(request),
                                                platform::PropertyListFormat::Binary, 0644)
                    .ok());
    return replyOf(device_.run(program, {service, file}));
}

Dictionary HTDevice::operation(const std::string& name, const Value& info) {
    return Dictionary{{"HOARD_PURGE_OPERATIONS", Dictionary{{name, info}}}};
}

uint64_t HTDevice::purgeable() {
    auto reply = purgectl({kCachesService, "purgeable", "--volume", "/private/var"});
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    return amountOf(entryAt(reply.body, "HOARD_PURGE_PURGEABLE_OPERATION"));
}

uint64_t HTDevice::purge(int64_t amount, int64_t urgency) {
    auto reply = purgectl({kCachesService, "purge", "--amount", std::to_string(amount), "--urgency",
                           std::to_string(urgency), "--volume", "/private/var"});
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    return amountOf(entryAt(reply.body, "HOARD_PURGE_PURGE_OPERATION"));
}

Dictionary entryAt(const Dictionary& d, const std::string& key) {
    return platform::getOr<Dictionary>(d, key, Dictionary{});
}

uint64_t amountOf(const Dictionary& entry) {
    return platform::getOr<uint64_t>(entry, "HOARD_PURGE_AMOUNT", 0);
}

} // namespace hoardtrimtest
