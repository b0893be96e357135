#include "tools/watch/StartOrder.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/Protocol.h"

#include <algorithm>
#include <filesystem>

namespace watch {

namespace protocol = platform::svcmgr::protocol;

// simkernel prints this once it serves.
static constexpr const char* kKernelReady = "simkernel ready";

StartOrder::StartOrder(Programs programs, std::string root, std::vector<std::string> definitions)
    : programs_(std::move(programs)), root_(std::move(root)), definitions_(std::move(definitions)) {
}

StartOrder::Step StartOrder::step(Part part) const {
    switch (part) {
    case Part::Kernel:
        return {part, "simkernel", {programs_.simkernel, "--root", root_}};
    case Part::Hub:
        return {part, "crierd", {programs_.crierd}};
    case Part::ServiceManager:
        break;
    }
    Step svcmgr{part, "svcmgr", {programs_.svcmgr, "--root", root_}};
    for (const auto& directory : definitions_)
        svcmgr.argv.insert(svcmgr.argv.end(), {"--definitions", directory});
    return svcmgr;
}

std::vector<StartOrder::Step> StartOrder::steps(bool withKernel) const {
    std::vector<Step> out;
    if (withKernel)
        out.push_back(step(Part::Kernel));
    out.push_back(step(Part::Hub));
    out.push_back(step(Part::ServiceManager));
    return out;
}

static bool kernelSaidReady(const std::string& logPath, size_t logOffset) {
    auto log = platform::readFile(logPath);
    return log && log->size() > logOffset &&
           log->find(kKernelReady, logOffset) != std::string::npos;
}

static platform::Result<platform::svcmgr::ControlClient> control(const std::string& root) {
    return platform::svcmgr::ControlClient::connect(root + protocol::kSocketDevicePath);
}

bool StartOrder::answers(Part part, const std::string& logPath, size_t logOffset) const {
    switch (part) {
    case Part::Kernel:
        return kernelSaidReady(logPath, logOffset);
    case Part::Hub:
        return platform::svcmgr::LocalSocket::isLive(
            root_ + platform::notify::protocol::kHubSocketDevicePath);
    case Part::ServiceManager:
        break;
    }
    auto c = control(root_);
    return c.ok() && c->listServices().ok();
}

static bool isBootTask(const std::filesystem::path& file) {
    auto definition = platform::readPropertyListFile(file.string());
    if (!definition || !definition->isDictionary())
        return false;
    const platform::Value* task = definition->find("BootTask");
    return task && task->isBool() && task->asBool();
}

static std::string labelOf(const std::filesystem::path& file) {
    auto definition = platform::readPropertyListFile(file.string());
    const platform::Value* label = definition ? definition->find("Identifier") : nullptr;
    return label && label->isString() ? label->asString() : "";
}

std::vector<std::string> StartOrder::bootTasks() const {
    std::vector<std::string> labels;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(root_ + protocol::kDefinitionsDevicePath, ec))
        if (entry.path().extension() == ".plist" && isBootTask(entry.path()))
            labels.push_back(labelOf(entry.path()));
    std::sort(labels.begin(), labels.end());
    return labels;
}

// Started once and no longer running: svcmgr starts nothing else meanwhile.
static bool ranToItsEnd(const platform::Array& services, const std::string& label) {
    for (const auto& entry : services) {
        const platform::Value* l = entry.find(protocol::kListLabelKey);
        if (!l || !l->isString() || l->asString() != label)
            continue;
        const platform::Value* state = entry.find(protocol::kListStateKey);
        const platform::Value* starts = entry.find(protocol::kListStartCountKey);
        return state && state->isString() && state->asString() != "running" && starts &&
               starts->isInteger() && starts->asInt() > 0;
    }
    return false;
}

bool StartOrder::bootTasksDone() const {
    auto c = control(root_);
    if (!c)
        return false;
    auto services = c->listServices();
    if (!services)
        return false;
    for (const auto& label : bootTasks())
        if (!ranToItsEnd(*services, label))
            return false;
    return true;
}

} // namespace watch
