#include "tools/watch/demo/HousekeepingSteps.h"

#include "housekeeping/Chorewheel/ChorewheelActivity.h"
#include "housekeeping/Chorewheel/LockStateWatch.h"
#include "housekeeping/launch/ChorewheelServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileSystemStatistics.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <filesystem>

namespace watch::demo {

namespace {

using platform::Array;
using platform::Dictionary;

constexpr const char* kPrefix = "com.velbin.FileSystemInfo.";
constexpr const char* kScalars = "/private/var/db/aggregatestats/scalars.plist";

// What the simulated file system keeps about itself: selector -> its values.
Dictionary statisticsFixture() {
    auto values = [](uint32_t selector, int count) {
        Array list;
        for (int i = 0; i < count; ++i)
            list.push_back(int64_t(selector * 10 + (i * 7) % 13));
        return Dictionary{{"Values", list}};
    };
    Dictionary fixture{
        {"1", Dictionary{{"Values", Array{int64_t(2048), int64_t(512), int64_t(256), int64_t(128),
                                          int64_t(64)}}}},
        {"2",
         Dictionary{{"Values", Array{int64_t(18234), int64_t(1250), int64_t(431), int64_t(97)}}}},
        {"3", Dictionary{{"Values", Array{int64_t(42), int64_t(37), int64_t(0), int64_t(88)}}}},
        {"11", Dictionary{{"Values", Array{int64_t(1234), int64_t(87), int64_t(0), int64_t(3456),
                                           int64_t(12), int64_t(999)}}}},
    };
    for (uint32_t selector : {4, 5, 6, 7, 8, 9, 10, 12})
        fixture[std::to_string(selector)] =
            values(selector, selector == 8 ? platform::fs::kFileSystemStatisticsValueCount : 42);
    return fixture;
}

bool writeFixture(DemoRun& run) {
    const std::string path = run.hostPath(platform::fs::kFileSystemStatisticsFixture);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return platform::writePropertyListFile(path, statisticsFixture(),
                                           platform::PropertyListFormat::Xml)
        .ok();
}

Dictionary sentFigures(DemoRun& run) {
    Dictionary figures;
    auto scalars = platform::readPropertyListFile(run.hostPath(kScalars));
    if (!scalars || !scalars->isDictionary())
        return figures;
    const std::string prefix = kPrefix;
    for (const auto& entry : scalars->asDictionary())
        if (entry.first.rfind(prefix, 0) == 0)
            figures[entry.first.substr(prefix.size())] = entry.second;
    return figures;
}

std::string figure(const Dictionary& figures, const std::string& name) {
    auto it = figures.find(name);
    return it == figures.end() ? "-" : it->second.description();
}

// "FileSize1-15: 70 77 ..." for a numbered key.
std::string numbered(const Dictionary& figures, const std::string& name) {
    std::string values;
    int last = 0;
    for (int k = 1; figures.count(name + std::to_string(k)); ++k, ++last)
        values += " " + figure(figures, name + std::to_string(k));
    return name + "1-" + std::to_string(last) + ":" + values;
}

bool ranOnce(DemoRun& run) {
    const std::string exited = std::string(chorewheel::kChorewheelServiceLabel) + ": pid ";
    return DemoRun::awaitUntil([&] {
        for (const std::string& line : linesWith(serviceManagerLog(run), exited))
            if (line.find("exited with status 0") != std::string::npos)
                return true;
        return false;
    });
}

} // namespace

bool chorewheelStep(DemoRun& run) {
    if (!writeFixture(run))
        return run.fail("the simulated file system's statistics could not be written");
    // The home screen is unlocked: the histograms are gathered too.
    auto unlocked = run.run("notifyctl", {"set", chorewheel::kLockStateNotification, "1"});
    if (!unlocked.ok())
        return run.failed("the lock state could not be set", unlocked);
    auto fired = run.run("tubectl", {"fire", chorewheel::kChoreWheelActivity});
    if (!fired.ok())
        return run.failed("svcmgr did not fire the activity", fired);
    if (!ranOnce(run))
        return run.fail("Chorewheel did not run to its end");
    run.say("tubectl fired the activity " + std::string(chorewheel::kChoreWheelActivity) +
            ": svcmgr started Chorewheel, which collected once and exited with status 0");
    const Dictionary figures = sentFigures(run);
    if (figures.empty())
        return run.fail("Chorewheel sent no statistics");
    run.say("it sent " + std::to_string(figures.size()) + " scalars under " + kPrefix + ":");
    std::string volume;
    for (const char* name :
         {"FilesCount", "DirectoriesCount", "MetadataMB", "TotalFreeSize", "TotalSize"})
        volume += std::string(volume.empty() ? "" : ", ") + name + " " + figure(figures, name);
    run.say("  the data volume: " + volume);
    std::string direct;
    for (const char* name :
         {"dataExtents", "catalogExtents", "allocationExtents", "attributeExtents",
          "PercentFreeExtents", "PercentFreeCatalog", "PercentFreeAttributes"})
        direct += std::string(direct.empty() ? "" : ", ") + name + " " + figure(figures, name);
    run.say("  extents and free space: " + direct);
    for (const char* name : {"FilesClass", "ExtentsCount", "NameSize", "XattrSize", "SymLinkSize",
                             "Valence", "ExtentsSize", "FileSize", "FreeExtentSize"})
        run.say("  " + numbered(figures, name));
    return true;
}

} // namespace watch::demo
