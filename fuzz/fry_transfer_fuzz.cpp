// The transfer receiver fed a byte stream cut into frames (dictionaries built from the bytes,
// property lists parsed from them, and archive data), with an extractor and a registry that
// answer as the bytes say. Whatever arrives, a reset from the phone leaves it idle with
// nothing staged and nothing held.
#include "appinstall/FRYInstallerReceiver.h"
#include "appinstall/FRYUtilities.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using platform::Data;
using platform::Dictionary;
using platform::Value;

// Drives one receiver, built on the first input and kept for the process, through fakes whose
// answers the input controls. The first byte becomes the script, whose bits are read by the
// workspace and by the environment lambdas. The rest is cut into records of a kind byte, a length
// byte and a body, and each becomes a frame delivered on the receiver's queue or a flip of the
// socket's write result. At the end a message with "T" 9 is delivered, the receiver must be idle
// at once, and the staging directory must become empty within a bounded wait.
class Socket final : public appinstall::FRYTransferSocket {
public:
    bool writeDictionary(const Dictionary&, platform::Error*) override { return !failNext; }
    void resetSocket() override {}
    bool failNext = false;
};

// Completes every call at once; a chunk whose first byte is odd completes the archive, one
// that starts with 0xEE fails.
class Extractor final : public appinstall::FRYTransferExtractor {
public:
    void supplyBytes(Data bytes, platform::extractor::SupplyCompletion completion) override {
        if (!bytes.empty() && bytes[0] == 0xEE)
            completion(platform::Error("FQExtractorErrorDomain", 5), false);
        else
            completion(std::nullopt, !bytes.empty() && (bytes[0] & 1));
    }
    void finishStreamWithCompletionBlock(platform::extractor::FinishCompletion completion) override {
        completion(std::nullopt);
    }
};

// Bits 1 and 2 of the script steer an install and bit 4 the installed query; World's lambdas read
// the higher bits, so a new use needs a bit that neither has taken.
class Workspace final : public appinstall::FRYWorkspace {
public:
    bool installApplication(const std::string&, const Dictionary&, platform::Error* error,
                            const ProgressBlock& block) override {
        block({{"PercentComplete", 50}});
        // The two ways to fail are independent. Script 1 reports an error through the block yet
        // returns true, script 2 returns false with no error block, and script 3 does both.
        if (script & 1)
            block({{"Error", "Refused"}, {"ErrorDetail", 13}});
        if (script & 2) {
            *error = platform::Error("Installer", 1);
            return false;
        }
        return true;
    }
    bool uninstallApplication(const std::string&, const Dictionary&) override { return true; }
    std::shared_ptr<platform::workspace::RNApplicationProxy> applicationProxyForIdentifier(const std::string& id,
                                                                                       bool) override {
        // Any identifier gets a proxy, with one plug-in and one group container, so a lookup here
        // never comes back null.
        return std::make_shared<platform::workspace::RNApplicationProxy>(Dictionary{
            {"bundleIdentifier", id}, {"applicationType", "User"},
            {"addonkitPlugins", platform::Array{Dictionary{{"protocol", "com.velbin.dialkit"},
                                                           {"groupContainerURLs", Dictionary{{"g", "/g"}}}}}}});
    }
    std::shared_ptr<appinstall::FRYInstallProgress>
    installProgressForApplication(const std::shared_ptr<platform::workspace::RNApplicationProxy>&, int64_t) override {
        return nullptr;
    }
    bool installPhaseFinishedForProgress(const std::shared_ptr<appinstall::FRYInstallProgress>&) override {
        return false;
    }
    bool applicationIsInstalled(const std::string&) override { return script & 4; }
    uint8_t script = 0;
};

struct World {
    World() {
        std::string root = (std::filesystem::temp_directory_path() / "fry-transfer-fuzz.XXXXXX").string();
        // mkdtemp replaces the X's inside root itself, so the string names the real directory
        // afterwards.
        if (!::mkdtemp(root.data()))
            std::abort();
        // Set before the receiver is made, so that it never works under another root.
        platform::setDeviceRoot(root);
        appinstall::FRYInstallerEnvironment env;
        // Every request for a socket gets the same object, which lets the entry point change
        // failNext for the one in use. Capturing this is sound because the World is never deleted.
        env.makeSocket = [this](auto, auto) { return socket; };
        env.makeExtractor = [](const std::string&, uint64_t, auto) { return std::make_shared<Extractor>(); };
        env.workspace = workspace;
        env.checkCapabilities = [this](const Value&, const Dictionary&) -> std::optional<Dictionary> {
            // Bit 8 is tested first and hides the other two: script 0x18 gives no answer at all,
            // while 0x10 gives a match that is not blacklisted.
            if (workspace->script & 8)
                return std::nullopt;
            return Dictionary{{"CapabilitiesMatch", bool(workspace->script & 16)}, {"AppBlacklisted", bool(workspace->script & 32)}};
        };
        env.installProfile = [](const Data& bytes) -> std::optional<uint32_t> {
            return bytes.empty() ? std::nullopt : std::optional<uint32_t>(bytes[0]);
        };
        env.profileErrorString = [](uint32_t) { return std::string("failed"); };
        env.cacheable = [this] { return !(workspace->script & 64); };
        // Bit 128 leaves room for 10 bytes, otherwise there is 1 TiB.
        env.cacheableSpace = [this] { return workspace->script & 128 ? uint64_t(10) : uint64_t(1) << 40; };
        env.setAppValueWithContainer = [](const std::string&, const Value&, const std::string&, const std::string&) {};
        env.appSynchronizeWithContainer = [](const std::string&, const std::string&) { return true; };
        receiver = appinstall::FRYInstallerReceiver::initWithEnvironment(std::move(env));
        receiver->beginReceiving();
    }
    std::shared_ptr<Socket> socket = std::make_shared<Socket>();
    std::shared_ptr<Workspace> workspace = std::make_shared<Workspace>();
    std::shared_ptr<appinstall::FRYInstallerReceiver> receiver;
};

// A value of one of the types a key might carry.
Value valueFrom(uint8_t kind, const uint8_t* bytes, size_t n) {
    // messageFrom passes kinds 0 to 7, so 6 and 7 wrap round to a number and a string. Only the
    // number and the bool look at a first byte, and both guard against n being 0.
    switch (kind % 6) {
    case 0: return int64_t(n ? bytes[0] : 0) * 97;
    case 1: return std::string(reinterpret_cast<const char*>(bytes), n);
    case 2: return bool(n && (bytes[0] & 1));
    case 3: return Data(bytes, bytes + n);
    case 4: return Dictionary{{"k", std::string(reinterpret_cast<const char*>(bytes), n)}, {"p", Data(bytes, bytes + n)}};
    default: return platform::Array{int64_t(n)};
    }
}

// A transfer message: "T" from the first byte, then each known key present or not, of a
// type the following bytes choose.
Dictionary messageFrom(const uint8_t* bytes, size_t n) {
    // The keys take their bytes in this order, so reordering them or adding one before the end
    // changes what saved inputs mean.
    static const char* const kKeys[] = {"SZ", "WI", "P", "UI", "RC", "SE", "PD"};
    Dictionary d;
    if (n == 0)
        return d;
    // 0xFF leaves "T" out altogether. Other values wrap into 0 to 11, so 0x15 (21) gives 9, the
    // same value as the closing reset.
    if (bytes[0] != 0xFF)
        d["T"] = int64_t(bytes[0] % 12);
    size_t at = 1;
    for (const char* key : kKeys) {
        if (at >= n)
            break;
        // The top bit skips the key at the cost of this byte alone. Otherwise the high half is the
        // kind and the low half the length: 0x13 is a string of up to 3 bytes.
        const uint8_t pick = bytes[at++];
        if (pick & 0x80)
            continue;
        // Gives a well-formed identifier without the fuzzer having to spell it. It also takes
        // kinds 4 to 7 away from "WI", which is then a number, string, bool or data.
        if (std::string(key) == "WI" && (pick & 0x40)) {
            d[key] = "com.example.watchapp";
            continue;
        }
        // The byte just read was below n, so n - at cannot wrap; a value cut short by the end of
        // the body simply gets fewer bytes.
        const size_t len = std::min<size_t>(pick & 0x0F, n - at);
        d[key] = valueFrom(pick >> 4, bytes + at, len);
        at += len;
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    auto& receiver = world->receiver;
    world->workspace->script = size ? data[0] : 0;
    size_t at = size ? 1 : 0;
    // A record needs both header bytes, so a single trailing byte is ignored. The length is cut to
    // what remains, which keeps the body inside the input.
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t len = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* body = data + at + 2;
        at += 2 + len;
        Value frame;
        switch (kind % 4) {
        case 0: frame = Data(body, body + len); break;
        case 1: {
            auto parsed = platform::readPropertyList(std::span(body, len));
            // Bytes that do not parse are delivered as raw data instead of being thrown away.
            frame = parsed.ok() ? *parsed : Value(Data(body, body + len));
            break;
        }
        // The continue goes to the while loop, past the delivery below, so this record sends no
        // frame and its body is skipped.
        case 2: world->socket->failNext = !world->socket->failNext; continue;
        default: frame = messageFrom(body, len);
        }
        // sync returns only after the block has run, so capturing the local frame by reference is
        // sound.
        receiver->queue()->sync([&] { receiver->receivedDictionaryOrData(frame); });
    }
    // The reset and the checks share one block, so the receiver is examined straight after the
    // message and must already have let go of everything by the time the call returns.
    receiver->queue()->sync([&] {
        receiver->receivedDictionaryOrData(Value(Dictionary{{"T", 9}}));
        if (receiver->state() != 0 || receiver->stagingPath() || receiver->holdsTransaction() ||
            receiver->holdsPowerAssertion() || receiver->watchdogArmed() || receiver->currentInstallOperation())
            std::abort();
    });
    // An install the reset let go of removes what it staged once it has ended.
    const std::string root = appinstall::FRYStagingDirectoryURL().path();
    auto stagingEmpty = [&] {
        std::error_code ec;
        // A directory that was never made counts as empty. The error_code overloads keep a removal
        // on another thread from throwing here; if is_empty fails, the answer is false and the
        // loop tries again.
        return !std::filesystem::exists(root, ec) || std::filesystem::is_empty(root, ec);
    };
    // Allows at least ten seconds in steps of a millisecond, and ends at once when nothing is
    // staged.
    for (int i = 0; i < 10000 && !stagingEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!stagingEmpty())
        std::abort();
    return 0;
}
