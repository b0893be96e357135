#include "tools/watch/demo/DemoTools.h"

#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoPrograms.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/ToolOutput.h"

#include <algorithm>
#include <filesystem>

namespace watch::demo {

namespace fs = std::filesystem;

static std::vector<std::string> phoneArguments(DemoRun& run, std::vector<std::string> args,
                                               const std::string& ready) {
    // The phone's key and the watch certificate it pins live beside this run's root.
    std::vector<std::string> full{"--root", run.root(), "--state", run.root() + ".phone"};
    if (!ready.empty())
        full.insert(full.end(), {"--ready", ready});
    full.insert(full.end(), args.begin(), args.end());
    full.insert(full.end(), {"--id", kPhoneID});
    return full;
}

ToolResult runPhone(DemoRun& run, std::vector<std::string> args, const std::string& ready) {
    return run.run("phone", phoneArguments(run, std::move(args), ready));
}

std::unique_ptr<DemoProcess> startPhone(DemoRun& run, std::vector<std::string> args,
                                        const std::string& ready) {
    return run.start("phone", phoneArguments(run, std::move(args), ready));
}

std::string readyFile(DemoRun& run, const std::string& name) {
    const std::string path = run.hostPath(std::string(kTmpDevicePath) + "/" + name + ".ready");
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    fs::remove(path, ec);
    return path;
}

std::vector<std::string> signedAs(const std::string& identifier,
                                  const std::vector<std::string>& more) {
    std::vector<std::string> args{"--identifier", identifier, "--key",
                                  builtFile("platform-signing.key")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> asInstallDaemon(const std::string& entitlement) {
    return signedAs("com.velbin.stowd", {"--entitlement", entitlement + "=true"});
}

platform::Array callReply(const ToolResult& result) {
    for (auto& value : propertyListsIn(result.out))
        if (value.isArray())
            return std::move(value.asArray());
    return {};
}

std::string errorIn(const platform::Value& value) {
    if (!value.isDictionary())
        return {};
    const auto& error = value.asDictionary();
    std::string text = "error " + std::to_string(platform::getOr<int64_t>(error, "code", 0));
    auto info = platform::getOr<platform::Dictionary>(error, "userInfo", {});
    if (auto description = stringAt(info, "LocalizedDescription"); !description.empty())
        text += ": " + description;
    return text;
}

std::string daemonLog(DemoRun& run, const std::string& label) {
    return fileText(run.hostPath(std::string(kLogsDevicePath) + "/svcmgr/" + label + ".log"));
}

std::string serviceManagerLog(DemoRun& run) {
    return fileText(run.hostPath(kServiceManagerLog));
}

std::string findUnder(DemoRun& run, const std::string& devicePath, const std::string& suffix,
                      int maxDepth) {
    std::error_code ec;
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(run.hostPath(devicePath), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it.depth() >= maxDepth)
            it.disable_recursion_pending();
        const std::string path = it->path().string();
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(path);
    }
    // The same answer each time, whatever order the directory lists in.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

std::string firstEntry(const std::string& hostDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(hostDir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

std::vector<std::string> filesUnder(const std::string& hostDir, bool withDirectories) {
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(hostDir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(".com.velbin.", 0) == 0)
            continue;
        if (withDirectories || !it->is_directory())
            found.push_back(fs::relative(it->path(), hostDir).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace watch::demo
