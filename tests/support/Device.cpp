/*
 * Builds a throwaway device root, boots it and runs the system's parts on it as child processes.
 * The constructor prepares the files; start() then launches the parts one by one through
 * startPart(), which waits for each to answer before the next begins. The held process pointers
 * record what was started: a filled slot is not started again, and reboot() reads them to decide
 * what to bring back. Programs run on the root write to files under the temporary directory, and
 * results and logs are read back from files.
 */
#include "tests/support/Device.h"

#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/Reboot.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;
namespace protocol = platform::svcmgr::protocol;
using platform::Dictionary;
using platform::Error;
using platform::Status;

constexpr const char* kHarnessLogDevicePath = "/private/var/logs/harness";
constexpr auto kStartPatience = std::chrono::seconds(20);
// svcmgr gives its daemons 5 s between SIGTERM and SIGKILL.
constexpr auto kStopPatience = std::chrono::seconds(20);

static Error harnessError(const std::string& text) {
    return Error::withDescription("testsupport.Device", 1, text);
}

// A constructor cannot return a Status, so a failed preparation step becomes an exception that
// names the step.
static void require(const Status& status, const std::string& what) {
    if (!status.ok())
        throw std::runtime_error(what + ": " + status.error().description());
}

// A missing or unreadable file reads as empty text, so collecting results and logs never fails on
// a program that wrote nothing.
static std::string fileText(const std::string& path) {
    auto text = platform::readFile(path);
    return text ? *text : "";
}

Device::Device(DeviceOptions options) : options_(options), tmp_("device") {
    // The device's own users pass through to the root, as they must for a restore.
    ::chmod(tmp_.path().c_str(), 0711);
    root_ = options_.longRoot ? tmp_.longPath("root") : tmp_.file("root");
    definitions_ = tmp_.file("definitions");
    fs::create_directories(root_);
    fs::create_directories(definitions_);
    fs::create_directories(tmp_.file("runs"));
    require(platform::createFreshDeviceRoot(root_), "fresh device root");
    require(platform::codesign::installPublicKey(root_, platformPublicKeyFile()),
            "platform public key");
    // The restore goes through run(), which writes under "runs" and passes root_ in the
    // environment, so both must be set up by now.
    if (options_.restored)
        restore();
    require(platform::simulateBoot(root_), "first boot");
    harnessLogs_ = hostPath(kHarnessLogDevicePath);
    fs::create_directories(harnessLogs_);
    // The root and the variable below are settings of the whole test process, so code running in
    // it uses the device constructed last.
    platform::setDeviceRoot(root_);
    ::setenv("VELBIN_PHONE_STATE", phoneState().c_str(), 1);
}

void Device::restore() {
    auto restore = run(builtProgram("tools/watch/watch"), {"restore", root_});
    if (restore.exitCode != 0)
        throw std::runtime_error("restore: " + restore.out + restore.err);
}

Device::~Device() {
    // Stopping comes first so that what the processes write while ending is in the logs before
    // they are printed.
    stop();
    if (::testing::Test::HasFailure())
        std::cerr << logs();
}

Dictionary Device::onDemandService(const std::string& label, const std::string& program,
                                   const std::vector<std::string>& services,
                                   const std::vector<std::string>& arguments) {
    // The names become keys that each map to true, so a name given twice appears once.
    Dictionary names;
    for (const auto& name : services)
        names[name] = true;
    platform::Array args(arguments.begin(), arguments.end());
    return Dictionary{{"Identifier", label},
                      {"Executable", program},
                      {"Arguments", args},
                      {"Services", names},
                      {"StartOnRequest", true}};
}

Status Device::addService(const Dictionary& definition) {
    auto label = definition.find("Identifier");
    if (label == definition.end() || !label->second.isString())
        return harnessError("a service definition needs an Identifier");
    // The label is the file name, so adding a second definition with the same Identifier replaces
    // the first.
    PLATFORM_TRY(platform::writePropertyListFile(
        definitions_ + "/" + label->second.asString() + ".plist", platform::Value(definition),
        platform::PropertyListFormat::Xml));
    // Without a running svcmgr the file is enough, as the next start will read it.
    if (!svcmgr_)
        return {};
    svcmgr_->stop(kStopPatience);
    svcmgr_.reset();
    return startServiceManager();
}

std::vector<std::string> Device::environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> overrides = {"VELBIN_ROOT=" + root_,
                                          "VELBIN_PHONE_STATE=" + phoneState(),
                                          timeScaleVariable(options_.timeScale)};
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    return environmentWith(overrides);
}

watch::StartOrder Device::startOrder() const {
    return watch::StartOrder(
        {builtProgram("platform/simkernel/simkernel"), crierdProgram(), svcmgrProgram()}, root_,
        {definitions_});
}

// Logs are appended to across reboots; only what the new process writes counts.
static size_t sizeOf(const std::string& path) {
    // A log that does not exist yet counts as 0 bytes, so on a first start everything in it is
    // new.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size_t(size);
}

// Starts one part unless its slot is filled, then waits for it to answer. The log's size is taken
// before the launch: if an earlier boot left 300 bytes, answers() gets 300 as its offset and need
// not take an old message for the new process's.
Status Device::startPart(watch::StartOrder::Part part, std::unique_ptr<Process>& slot) {
    if (slot)
        return {};
    const watch::StartOrder order = startOrder();
    const watch::StartOrder::Step step = order.step(part);
    const std::string log = harnessLogs_ + "/" + step.name + ".log";
    const size_t offset = sizeOf(log);
    auto process = Process::start({step.argv, environment(), log, {}});
    PLATFORM_TRY(process);
    // The slot takes the process before the wait, so stop() also ends a part that was launched but
    // never answered.
    slot = std::move(*process);
    // The wait also ends when the process exits, so an early crash is reported without using up
    // the 20 seconds. That is why running() is checked again afterwards.
    bool up = waitUntil([&] { return !slot->running() || order.answers(part, log, offset); },
                        kStartPatience);
    if (!up || !slot->running())
        return harnessError(step.name + " did not come up; see " + log);
    return {};
}

Status Device::startKernel() {
    return startPart(watch::StartOrder::Part::Kernel, kernel_);
}

Status Device::startHub() {
    return startPart(watch::StartOrder::Part::Hub, hub_);
}

Status Device::startServiceManager() {
    return startPart(watch::StartOrder::Part::ServiceManager, svcmgr_);
}

Status Device::start() {
    if (options_.withKernel)
        PLATFORM_TRY(startKernel());
    // A failure returns at once and leaves the parts already started running; stop() or the
    // destructor ends them.
    PLATFORM_TRY(startHub());
    return startServiceManager();
}

// Ends the parts in the reverse of their start order, so svcmgr goes while the hub and kernel are
// still there. Empty slots are skipped, which makes a repeated call harmless, such as the
// destructor's after a test's own.
void Device::stop() {
    if (svcmgr_)
        svcmgr_->stop(kStopPatience);
    svcmgr_.reset();
    stopHub();
    if (kernel_)
        kernel_->stop(kStopPatience);
    kernel_.reset();
}

void Device::stopHub() {
    if (hub_)
        hub_->stop(kStopPatience);
    hub_.reset();
}

bool Device::shutDownServiceManager() {
    if (!svcmgr_)
        return true;
    // The reply is ignored because only the process ending, checked next, counts as success.
    if (auto c = control())
        (void)c->shutdown();
    // On a timeout the process stays in its slot, so stop() can still end it by signal.
    if (!svcmgr_->wait(kStopPatience))
        return false;
    svcmgr_.reset();
    return true;
}

Status Device::reboot() {
    // This must be noted before stop(), which empties all three slots.
    const bool kernel = kernel_ != nullptr, hub = hub_ != nullptr, svcmgr = svcmgr_ != nullptr;
    stop();
    PLATFORM_TRY(platform::simulateBoot(root_));
    // With nothing held this is a full start(). With only the hub held, only the hub comes back,
    // even if the options ask for a kernel.
    if (!kernel && !hub && !svcmgr)
        return start();
    if (kernel)
        PLATFORM_TRY(startKernel());
    if (hub)
        PLATFORM_TRY(startHub());
    if (svcmgr)
        PLATFORM_TRY(startServiceManager());
    return {};
}

Process::Launch Device::launch(const std::vector<std::string>& argv,
                               const std::vector<std::string>& env) const {
    return {argv, environment(env), {}, {}};
}

std::unique_ptr<Process> Device::startProgram(std::vector<std::string> argv,
                                              const std::string& out) const {
    // Only the root: an attacker keeps real time whatever the device's clock scale.
    auto started =
        Process::start({std::move(argv), environmentWith({"VELBIN_ROOT=" + root_}), out, {}});
    return started.ok() ? std::move(*started) : nullptr;
}

Status Device::bootAfterUserspaceReboot(std::chrono::milliseconds timeout) {
    if (!svcmgr_)
        return harnessError("svcmgr is not running");
    std::optional<int> status = svcmgr_->wait(timeout);
    if (!status)
        return harnessError("svcmgr did not end for a userspace reboot");
    // On another status the process has already ended, so its slot is cleared and a later start
    // can launch svcmgr again. After a timeout, above, the slot is kept because the process may
    // still be running.
    if (*status != platform::svcmgr::kUserspaceRebootExitStatus) {
        svcmgr_.reset();
        return harnessError("svcmgr ended with status " + std::to_string(*status) +
                            ", not for a userspace reboot");
    }
    // Still held, so that the boot starts svcmgr again with what ran beside it.
    return reboot();
}

platform::Result<platform::svcmgr::ControlClient> Device::control() const {
    return platform::svcmgr::ControlClient::connect(hostPath(protocol::kSocketDevicePath));
}

// Asks svcmgr for its whole list and picks the entry by label. No connection, a failed listing and
// an unknown label all give the same empty dictionary, so a caller can poll this while svcmgr is
// still coming up.
Dictionary Device::service(const std::string& label) const {
    auto c = control();
    if (!c)
        return {};
    auto list = c->listServices();
    if (!list)
        return {};
    for (const auto& entry : *list) {
        const platform::Value* l = entry.find(protocol::kListLabelKey);
        if (l && l->isString() && l->asString() == label)
            return entry.asDictionary();
    }
    return {};
}

pid_t Device::servicePid(const std::string& label) const {
    Dictionary entry = service(label);
    auto pid = entry.find(protocol::kListPidKey);
    // An entry without an integer pid, or no entry at all, gives 0.
    if (pid == entry.end() || !pid->second.isInteger())
        return 0;
    return pid_t(pid->second.asInt());
}

bool Device::letOtherUsersThrough() const {
    letOthersThrough(root_);
    // The folder directly above the root: "/tmp/d/root" gives "/tmp/d". Its mode is read back, so
    // the result tells whether others really have search permission there.
    const std::string top = root_.substr(0, root_.rfind('/'));
    struct stat st {};
    return ::stat(top.c_str(), &st) == 0 && (st.st_mode & S_IXOTH);
}

std::string Device::reachableCopy(const std::string& program) const {
    namespace fs = std::filesystem;
    // Only the file name is kept, so two programs with the same name share one copy and the later
    // call overwrites it.
    const std::string copy = tmp_.file("programs/" + fs::path(program).filename().string());
    std::error_code error;
    fs::create_directories(fs::path(copy).parent_path(), error);
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
    if (error || ::chmod(copy.c_str(), 0755) != 0)
        return {};
    letOthersThrough(fs::path(copy).parent_path());
    return copy;
}

pid_t Device::kernelPid() const {
    return kernel_ ? kernel_->pid() : 0;
}

Device::RunResult Device::run(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env,
                              std::chrono::milliseconds timeout) {
    // The atomic increment gives each call its own pair of output files, which keeps runs on
    // several threads apart.
    const std::string base = tmp_.file("runs/" + std::to_string(++runs_));
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result;
    auto process = Process::start({argv, environment(env), base + ".out", base + ".err"});
    if (!process) {
        result.err = process.error().description();
        return result;
    }
    // No status means the timeout passed. The program is then stopped before its files are read,
    // so the result holds what it printed up to its end, with exit code -1.
    auto status = (*process)->wait(timeout);
    if (!status)
        (*process)->stop(std::chrono::seconds(1));
    result.exitCode = status.value_or(-1);
    result.out = fileText(base + ".out");
    result.err = fileText(base + ".err");
    if (!status)
        result.err += "\n(timed out; killed)";
    return result;
}

// hopctl ends once the phone is paired; for a phone paired before, it is stopped, and the
// pairing it opened closes with it (a moment later: the next one may find it still open).
Device::RunResult Device::pairPhone(const std::vector<std::string>& args,
                                    const std::vector<std::string>& env,
                                    std::chrono::milliseconds timeout) {
    RunResult result;
    std::unique_ptr<Process> watchSide;
    std::string base;
    // Only a pairing that is "already open" is worth another try; any other failure leaves the
    // loop at once. The pauses add up to at most 5 seconds (100 times 50 ms), besides the time the
    // attempts take.
    for (int attempt = 0; attempt < 100 && !watchSide; ++attempt) {
        // A new base for each attempt keeps an ".open" file from an earlier one from being taken
        // for this one's.
        base = tmp_.file("runs/pairing-" + std::to_string(++runs_));
        auto started =
            Process::start({{builtProgram("tools/hopctl/hopctl"), "--ready", base + ".open", "pair",
                             "--open", "--yes", "--seconds", "600"},
                            environment(env),
                            base + ".out",
                            base + ".err"});
        if (!started) {
            result.err = started.error().description();
            return result;
        }
        // Waits for whichever comes first, the ready file or the exit of hopctl, so a refused
        // attempt does not last the whole timeout.
        waitUntil([&] { return fs::exists(base + ".open") || !(*started)->running(); }, timeout);
        if (fs::exists(base + ".open"))
            watchSide = std::move(*started);
        else if (fileText(base + ".err").find("already open") == std::string::npos)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!watchSide) {
        result.err = "pairing did not open on the watch: " + fileText(base + ".err");
        return result;
    }
    std::vector<std::string> pairArgs{"pair"};
    pairArgs.insert(pairArgs.end(), args.begin(), args.end());
    result = run(builtProgram("tools/phone/phone"), pairArgs, env, timeout);
    // The half second lets hopctl finish by itself after a new pairing. Whether it had to be
    // stopped does not change the result, which is the phone's.
    if (!watchSide->wait(std::chrono::milliseconds(500)))
        watchSide->stop(std::chrono::seconds(5));
    // The watch's output is added only when the phone failed, so err holds just the phone's own
    // text after a success.
    if (result.exitCode != 0)
        result.err += "\nwatch side: " + fileText(base + ".out") + fileText(base + ".err");
    return result;
}

std::string Device::serviceLog(const std::string& label) const {
    return fileText(hostPath(protocol::kLogDirectoryDevicePath) + "/" + label + ".log");
}

std::string Device::serviceManagerLog() const {
    return fileText(harnessLogs_ + "/svcmgr.log");
}

static void appendLogsOf(const std::string& dir, std::string& out) {
    // With an error code the iterator does not throw: a folder that cannot be opened yields no
    // entries and adds nothing.
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Directory order is unspecified, so sorting gives the logs a stable order.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        out += "==> " + file.string() + " <==\n" + fileText(file) + "\n";
}

std::string Device::logs() const {
    std::string out;
    appendLogsOf(harnessLogs_, out);
    appendLogsOf(hostPath(protocol::kLogDirectoryDevicePath), out);
    return out;
}

} // namespace testsupport
