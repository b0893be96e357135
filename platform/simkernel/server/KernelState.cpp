/*
 * Opens, saves, reloads and dumps the simulated kernel's state, joining the key store, lockers,
 * device tree, volumes and sandbox with the small items in runtime_. open() prepares the
 * directories and the persistent parts, then loadVolatile() either resumes from the volatile state
 * file or, when that file cannot be read as a dictionary, starts as after a boot. Methods that
 * change runtime_ touch memory only; saveVolatile() writes the file and brings the armed-faults
 * marker into line. Boot arguments and reboot records have files of their own and are read from
 * disk at each request.
 */
#include "platform/simkernel/server/KernelState.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/SimKernelProtocol.h"
#include "platform/simkernel/server/BagCrypto.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::simkernel {

// Besides holding the state, this file is the boot signal: while it exists the kernel resumes from
// it, and reloadIfBooted() takes its absence as a boot.
static constexpr const char* kVolatileState = "volatile/state.plist";
static constexpr size_t kMaxRebootRecords = 100;
static constexpr size_t kMaxBootArguments = 1023;

// The chmod sets the mode whatever the umask is, and does so for a directory that already existed
// too. Parents that had to be made keep their default mode, and a failing chmod is not reported.
static Status makeDirectory(const std::string& path, mode_t mode) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + path);
    ::chmod(path.c_str(), mode);
    return {};
}

// "/dev/console" is a plain file under the root that the console writers append to.
static void ensureConsole() {
    std::string console = DevicePath("/dev/console");
    makeDirectory(DevicePath("/dev"), 0755);
    // Opened without O_TRUNC, so console output from earlier runs is kept.
    int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

Result<std::unique_ptr<KernelState>> KernelState::open() {
    std::string sim = DevicePath("/.sim");
    PLATFORM_TRY(makeDirectory(sim, 0755));
    // Searchable by all: every process, of any user, looks for the armed-faults marker there.
    PLATFORM_TRY(makeDirectory(sim + "/volatile", 0711));
    // The key comes before the state object because the constructor hands it to the key store,
    // which uses it to seal and open bags.
    auto key = BagCrypto::loadOrCreateDeviceKey(sim + "/devicekey");
    if (!key)
        return key.error();
    std::unique_ptr<KernelState> state(new KernelState(sim, std::move(*key)));
    // The device tree and the volumes must be in place before loadVolatile(), which mounts volumes
    // or restores their mounts.
    PLATFORM_TRY(state->deviceTree_.ensureDefaults());
    PLATFORM_TRY(state->volumes_.ensureVolumes());
    ensureConsole();
    state->loadVolatile();
    return state;
}

// simDirectory_ is declared first in the class and so is initialised first; the paths of the later
// members are built from it, and moving its declaration down would break them.
KernelState::KernelState(std::string simDirectory, Data deviceKey)
    : simDirectory_(std::move(simDirectory)),
      keyStore_(std::make_unique<KeyStore>(std::move(deviceKey))),
      effaceable_(simDirectory_ + "/effaceable"),
      deviceTree_(simDirectory_ + "/nvram.plist", simDirectory_ + "/devicetree.plist"),
      volumes_(simDirectory_ + "/volumes.plist"),
      sandbox_(simDirectory_ + "/volatile/sandbox.plist") {}

// Reads back what faultsValue() writes. A missing or non-integer field counts as 0, and pid 0
// means the fault applies to every process.
static KernelState::Fault faultFromValue(const Value& value) {
    auto integer = [&](const char* key) {
        const Value* x = value.find(key);
        return x && x->isInteger() ? x->asInt() : 0;
    };
    return {int(integer("errno")), int(integer("remaining")), integer("pid")};
}

// Shared by saveVolatile() and dump(); the key names must stay those that faultFromValue() looks
// up.
static Dictionary faultsValue(const std::map<std::string, KernelState::Fault>& faults) {
    Dictionary out;
    for (const auto& [name, fault] : faults)
        out[name] = Dictionary{{"errno", int64_t(fault.errnum)},
                               {"remaining", int64_t(fault.remaining)},
                               {"pid", fault.pid}};
    return out;
}

void KernelState::loadVolatile() {
    // The sandbox state has its own file and is loaded on both paths below; saveVolatile() does
    // not write it.
    sandbox_.load();
    auto value = readPropertyListFile(path(kVolatileState));
    if (!value || !value->isDictionary()) {
        // A boot (or the first start): nothing is loaded, the volumes are mounted afresh.
        keyStore_->restore(Value());
        volumes_.mountAtBoot();
        runtime_ = Runtime();
        // Creates the state file at once, so that the next reloadIfBooted() does not take its
        // absence for another boot and drop what has changed since.
        saveVolatile();
        return;
    }
    const Value& v = *value;
    auto integer = [&](const char* key) {
        const Value* x = v.find(key);
        return x && x->isInteger() ? x->asInt() : 0;
    };
    // Without a stored entry each part is given an empty Value; for the key store that means no
    // bags at all.
    keyStore_->restore(v.find("keyStore") ? *v.find("keyStore") : Value());
    volumes_.restoreMounts(v.find("mounts") ? *v.find("mounts") : Value());
    runtime_.multiuserFlags = uint32_t(integer("multiuser"));
    runtime_.backgroundNetwork = int32_t(integer("recvbg"));
    // Property list keys are strings, so the port references are written in decimal and parsed
    // back here. Entries whose name is not a string are skipped.
    if (const Value* ports = v.find("ports"); ports && ports->isDictionary())
        for (const auto& [reference, name] : ports->asDictionary())
            if (name.isString())
                runtime_.ports[uint32_t(std::strtoul(reference.c_str(), nullptr, 10))] =
                    name.asString();
    if (const Value* fail = v.find("failNext"); fail && fail->isDictionary())
        for (const auto& [key, code] : fail->asDictionary())
            runtime_.failNext[key] = DKReturn(code.asUInt());
    if (const Value* faults = v.find("faults"); faults && faults->isDictionary())
        for (const auto& [name, fault] : faults->asDictionary())
            runtime_.faults[name] = faultFromValue(fault);
    if (const Value* withdrawn = v.find("unpublished"); withdrawn && withdrawn->isArray())
        for (const Value& name : withdrawn->asArray())
            if (name.isString())
                runtime_.unpublished.insert(name.asString());
    if (const Value* images = v.find("diskImages"); images && images->isArray())
        for (const Value& name : images->asArray())
            if (name.isString())
                runtime_.diskImages.push_back(name.asString());
}

// Writes the whole volatile state each time, not a difference. A key added here needs its
// counterpart in loadVolatile(), or the value is lost when the kernel restarts.
Status KernelState::saveVolatile() const {
    Dictionary ports, failNext;
    for (const auto& [reference, name] : runtime_.ports)
        ports[std::to_string(reference)] = name;
    for (const auto& [key, code] : runtime_.failNext)
        failNext[key] = uint64_t(code);
    Array unpublished(runtime_.unpublished.begin(), runtime_.unpublished.end());
    Dictionary state{{"keyStore", keyStore_->toValue()},
                     {"mounts", volumes_.mountsValue()},
                     {"multiuser", uint64_t(runtime_.multiuserFlags)},
                     {"recvbg", int64_t(runtime_.backgroundNetwork)},
                     {"ports", ports},
                     {"failNext", failNext},
                     {"faults", faultsValue(runtime_.faults)},
                     {"unpublished", unpublished},
                     {"diskImages", Array(runtime_.diskImages.begin(), runtime_.diskImages.end())}};
    // A boot removes the directory under a running kernel; make it again.
    PLATFORM_TRY(makeDirectory(simDirectory_ + "/volatile", 0711));
    // The directory has to exist before the marker is made in it, which is why this follows
    // makeDirectory().
    markArmedFaults();
    return writePropertyListFile(path(kVolatileState), state, PropertyListFormat::Binary, 0600);
}

// Only the existence of the marker counts; it is made empty. It is present when at least one fault
// is armed, whichever process that fault is for. O_NOFOLLOW makes the open fail if the name is a
// symbolic link.
void KernelState::markArmedFaults() const {
    std::string marker = path(protocol::kFaultsArmedMarker);
    if (runtime_.faults.empty()) {
        ::unlink(marker.c_str());
        return;
    }
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0)
        ::close(fd);
}

// Replaces a fault already armed under the name, so the counts do not add up. The marker and the
// state file follow only with the next saveVolatile().
void KernelState::armFault(const std::string& name, const Fault& fault) {
    if (fault.remaining <= 0) {
        runtime_.faults.erase(name);
        return;
    }
    runtime_.faults[name] = fault;
}

// Each match uses up one count. With remaining 2 and pid 0, two calls get the error, the second of
// them removes the entry, and a third call returns 0. A call from another process than the fault's
// leaves the count alone.
int KernelState::takeFault(const std::string& name, int64_t pid) {
    auto it = runtime_.faults.find(name);
    if (it == runtime_.faults.end() || (it->second.pid != 0 && it->second.pid != pid))
        return 0;
    int errnum = it->second.errnum;
    if (--it->second.remaining <= 0)
        runtime_.faults.erase(it);
    return errnum;
}

// Costs a single access() while the state file is there. When it is gone, loadVolatile() takes its
// boot path, which resets the key store and runtime_ and mounts the volumes; the persistent parts
// are kept.
void KernelState::reloadIfBooted() {
    if (::access(path(kVolatileState).c_str(), F_OK) == 0)
        return;
    loadVolatile();
}

// The lookup key is "<class>/<selector>" with the selector in decimal. The entry is erased when
// taken, so it fails one call and the next one runs normally.
std::optional<DKReturn> KernelState::takeFailure(const std::string& className, uint32_t selector) {
    auto it = runtime_.failNext.find(className + "/" + std::to_string(selector));
    if (it == runtime_.failNext.end())
        return std::nullopt;
    DKReturn code = it->second;
    runtime_.failNext.erase(it);
    return code;
}

std::string KernelState::bootArguments() const {
    auto text = readFile(path("bootargs"), 64 * 1024);
    if (!text)
        return {};
    std::string arguments = *text;
    // Strips all trailing newlines and NULs, so text written with a final newline reads the same
    // as text without one.
    while (!arguments.empty() && (arguments.back() == '\n' || arguments.back() == '\0'))
        arguments.pop_back();
    if (arguments.size() > kMaxBootArguments)
        arguments.resize(kMaxBootArguments);
    return arguments;
}

// Too long a string is refused here, while bootArguments() cuts a longer file down to the same
// 1023 bytes.
Status KernelState::setBootArguments(const std::string& arguments) {
    if (arguments.size() > kMaxBootArguments)
        return Error::posix(E2BIG, "boot arguments are limited to 1023 bytes");
    return writeFileAtomically(path("bootargs"), arguments, 0644);
}

Array KernelState::reboots() const {
    auto value = readPropertyListFile(path("reboots.plist"));
    if (!value || !value->isArray())
        return {};
    return value->asArray();
}

// Drops the oldest records first: with 100 stored, the new one makes 101 and the range to erase is
// just the first.
Status KernelState::recordReboot(const Dictionary& record) {
    Array records = reboots();
    records.push_back(record);
    if (records.size() > kMaxRebootRecords)
        records.erase(records.begin(), records.end() - long(kMaxRebootRecords));
    return writePropertyListFile(path("reboots.plist"), records, PropertyListFormat::Xml);
}

// A view for inspection that loadVolatile() does not read. It adds the persistent parts and uses
// describe() for the key store, which leaves out keys and verifiers where saveVolatile() stores
// them through toValue().
Dictionary KernelState::dump() const {
    Dictionary ports;
    for (const auto& [reference, name] : runtime_.ports)
        ports[std::to_string(reference)] = name;
    Array mounts = volumes_.mountsValue().asArray();
    Array unpublished(runtime_.unpublished.begin(), runtime_.unpublished.end());
    return Dictionary{{"keyStore", keyStore_->describe()},
                      {"lockers", effaceable_.describe()},
                      {"nvram", deviceTree_.nvram()},
                      {"defaults", deviceTree_.defaults()},
                      {"bootArguments", bootArguments()},
                      {"multiuser", uint64_t(runtime_.multiuserFlags)},
                      {"recvbg", int64_t(runtime_.backgroundNetwork)},
                      {"ports", ports},
                      {"mounts", mounts},
                      {"volumes", volumes_.describeVolumes()},
                      {"reboots", reboots()},
                      {"faults", faultsValue(runtime_.faults)},
                      {"unpublished", unpublished},
                      {"diskImages",
                       Array(runtime_.diskImages.begin(), runtime_.diskImages.end())}};
}

} // namespace platform::simkernel
