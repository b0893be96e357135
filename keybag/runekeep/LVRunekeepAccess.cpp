#include "keybag/runekeep/LVRunekeepAccess.h"

#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/keystore/LVVolumeMapping.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/log/SystemLog.h"
#include "platform/nearfield/PowerAssertion.h"

#include <atomic>
#include <mutex>
#include <openssl/sha.h>
#include <random>
#include <syslog.h>

namespace lockvaultd {

namespace {

using platform::nearfield::KWHardwareManager;
using platform::nearfield::KWRunekeepSession;

constexpr int kSessionAttempts = 3;
constexpr int kRequestAttempts = 3;
constexpr auto kAttemptSpacing = std::chrono::milliseconds(5);
constexpr const char* kTimeoutQueueName = "com.velbin.mobile.lockvaultd.runekeep.sesion-timeout";

std::atomic<uint64_t> gDebugFlags{0};

struct PowerState {
    std::mutex mutex;
    bool on = false;
    uint32_t id = 0;
};

PowerState& powerState() {
    static PowerState* state = new PowerState;
    return *state;
}

struct Library {
    std::mutex mutex;
    bool tried = false;
    std::shared_ptr<KWHardwareManager> manager;
};

Library& library() {
    static Library* instance = new Library;
    return *instance;
}

std::mutex gPosterMutex;
RunekeepTallyPoster gPoster;

bool debugBit(uint64_t bit) {
    return (gDebugFlags.load() & bit) != 0;
}

// One in sixteen attempts is skipped under debug bit 0x400.
bool skipAttempt() {
    static std::mutex mutex;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return engine() % 16 == 0;
}

RunekeepSession startOnce(KWHardwareManager& manager, int attempt) {
    auto joined = std::make_shared<platform::dispatch::Semaphore>(0);
    auto result = std::make_shared<RunekeepSession>();
    manager.startRuneKeepSession(
        [joined, result, attempt](RunekeepSession session, std::optional<std::string> error) {
            if (error)
                forward_log("RunekeepCreateSession", "startRuneKeepSession(attempt: %d) failed: %s",
                            attempt, *error);
            else
                *result = std::move(session);
            joined->signal();
        });
    joined->wait();
    return *result;
}

// Each attempt's own state, so a completion that comes after its wait gave up finds it marked.
struct TimedAttempt {
    std::shared_ptr<platform::dispatch::Semaphore> joined =
        std::make_shared<platform::dispatch::Semaphore>(0);
    bool timedOut = true;
    bool completed = false;
    RunekeepSession session;
};

const std::shared_ptr<platform::dispatch::Queue>& timeoutQueue() {
    static auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::serial(kTimeoutQueueName));
    return *queue;
}

RunekeepSession startWithTimeout(KWHardwareManager& manager, int attempt, uint64_t milliseconds) {
    auto state = std::make_shared<TimedAttempt>();
    const auto& queue = timeoutQueue();
    RunekeepSession started = manager.startRuneKeepSession(
        [state, queue](RunekeepSession session, std::optional<std::string> error) {
            queue->async([state, session, error] {
                if (state->completed) {
                    forward_log("RunekeepCreateSessionWithTimeout",
                                "Session creation timed out, not doing anything\n");
                    return;
                }
                if (error)
                    forward_log("RunekeepCreateSessionWithTimeout", "ERROR: %s\n", *error);
                else
                    state->session = session;
                state->timedOut = false;
                state->completed = true;
                state->joined->signal();
            });
        });
    forward_log("RunekeepCreateSessionWithTimeout",
                "waiting on semaphore, with timeout of %lld nsec (attempt: %d)",
                (long long)(milliseconds * 1000000), attempt);
    state->joined->wait(std::chrono::milliseconds(milliseconds));
    RunekeepSession answer;
    bool timedOut = false;
    queue->sync([&] {
        // A completion that came after the wait ended still counts; one still to come is ignored.
        timedOut = state->timedOut;
        state->completed = true;
        answer = state->session;
    });
    if (!timedOut)
        return answer;
    forward_log("RunekeepCreateSessionWithTimeout", "signaling end of session due to timeout");
    if (started)
        queue->async([started] { started->endSession(); });
    return nullptr;
}

RunekeepSession
createSession(const std::function<RunekeepSession(KWHardwareManager&, int)>& start) {
    RunekeepPowerAssertion(true);
    RunekeepSession session;
    auto manager = runekeep_hardware();
    if (manager && !debugBit(kRunekeepDebugNoSession)) {
        for (int attempt = 0; attempt < kSessionAttempts && !session; ++attempt) {
            if (attempt > 0)
                platform::Clock::sleepFor(kAttemptSpacing);
            session = start(*manager, attempt);
            if (session && debugBit(kRunekeepDebugFailTwoSessions) && attempt < 2) {
                forward_log("RunekeepCreateSession", "test failing session creation %d", attempt);
                session->endSession();
                session.reset();
            }
        }
    }
    if (!session)
        RunekeepPowerAssertion(false);
    return session;
}

RunekeepResult guarded(RunekeepSession& session, uint64_t bit, const RunekeepRequest& request) {
    if (!session || debugBit(bit))
        return {kRunekeepErrorRefused, kRunekeepStatusNone};
    return RunekeepRetry(session, request);
}

} // namespace

std::shared_ptr<KWHardwareManager> runekeep_hardware() {
    Library& l = library();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.tried) {
        l.tried = true;
        l.manager = platform::nearfield::sharedHardwareManager();
        if (!l.manager)
            platform::log::syslogLine(LOG_ERR, std::string("### Failed to Soft Linked: ") +
                                                   platform::nearfield::kCloserangeLibraryPath);
    }
    return l.manager;
}

bool is_runekeep_supported() {
    auto hasSEP = QDCopyAnswer("HasSEP");
    auto second = QDCopyAnswer(platform::devinfo::kDevinfoRoleSecondSecureElementCondition);
    if (!hasSEP || !second)
        return false;
    if (!QDGetBoolAnswer("HasSEP")) {
        forward_log("is_runekeep_supported", "runekeep_support: cond 1 not satisfied");
        return false;
    }
    if (!QDGetBoolAnswer(platform::devinfo::kDevinfoRoleSecondSecureElementCondition)) {
        forward_log("is_runekeep_supported", "runekeep_support: cond 2 not satisfied");
        return false;
    }
    return runekeep_hardware() != nullptr;
}

RunekeepSession RunekeepCreateSession() {
    return createSession(startOnce);
}

RunekeepSession RunekeepCreateSessionWithTimeout(uint64_t milliseconds) {
    return createSession([milliseconds](KWHardwareManager& manager, int attempt) {
        return startWithTimeout(manager, attempt, milliseconds);
    });
}

void RunekeepEndSession(RunekeepSession& session) {
    if (!runekeep_hardware() || !session)
        return;
    session->endSession();
    session.reset();
    RunekeepPowerAssertion(false);
}

void RunekeepPowerAssertion(bool on) {
    PowerState& p = powerState();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.on == on) {
        forward_log("RunekeepPowerAssertion", "not doing anything %d:%d", int(p.on), int(on));
        return;
    }
    if (on) {
        if (!platform::nearfield::createPowerAssertion(kRunekeepPowerAssertionType,
                                                       kRunekeepPowerAssertionLevel,
                                                       kRunekeepPowerAssertionName, &p.id)) {
            forward_log("RunekeepPowerAssertion", "Unable to take power assertion.");
            return;
        }
    } else if (!platform::nearfield::releasePowerAssertion(p.id)) {
        forward_log("RunekeepPowerAssertion", "Unable to remove power assertion.");
        return;
    }
    p.on = on;
}

bool RunekeepPowerAssertionHeld() {
    PowerState& p = powerState();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.on;
}

RunekeepResult RunekeepRetry(RunekeepSession& session, const RunekeepRequest& request) {
    if (!runekeep_hardware())
        return {kRunekeepErrorNoLibrary, kRunekeepStatusNone};
    RunekeepResult result{};
    for (int attempt = 0; attempt < kRequestAttempts; ++attempt) {
        if (attempt > 0) {
            platform::Clock::sleepFor(kAttemptSpacing);
            if (result.error == kRunekeepErrorTransient) {
                forward_log("RunekeepRetry", "transient error, re-creating session");
                RunekeepEndSession(session);
                session = RunekeepCreateSession();
                if (!session) {
                    forward_log("RunekeepRetry", "failed to re-create session");
                    return {kRunekeepErrorTransient, result.status};
                }
            }
        }
        if (debugBit(kRunekeepDebugSkipAttempts) && skipAttempt())
            result = {kRunekeepErrorTransient, kRunekeepStatusNone};
        else
            result = request(*session);
        if (result.ok())
            return result;
    }
    return result;
}

RunekeepResult RunekeepAllocateSlot(RunekeepSession& session, uint8_t slot, uint8_t authorizingUser,
                                    const platform::Data* token, platform::Data* outToken,
                                    uint32_t* outWriteCount) {
    return guarded(session, kRunekeepDebugFailAllocate, [&](KWRunekeepSession& s) {
        return s.allocateSlot(slot, authorizingUser, token, outToken, outWriteCount);
    });
}

RunekeepResult RunekeepDerive(RunekeepSession& session, uint8_t slot, const platform::Data& hash,
                              platform::Data* outData, uint32_t* outWriteCount) {
    return guarded(session, kRunekeepDebugFailDerive, [&](KWRunekeepSession& s) {
        return s.derive(slot, hash, outData, outWriteCount);
    });
}

RunekeepResult RunekeepResetCounter(RunekeepSession& session, uint8_t slot,
                                    const platform::Data& token, uint32_t* outWriteCount) {
    return guarded(session, kRunekeepDebugFailReset, [&](KWRunekeepSession& s) {
        return s.resetCounter(slot, token, outWriteCount);
    });
}

RunekeepResult RunekeepAuthorizeUpdate(RunekeepSession& session, bool authorize, uint8_t slot,
                                       const platform::Data* token, uint32_t* outWriteCount) {
    return guarded(session, kRunekeepDebugFailAuthorize, [&](KWRunekeepSession& s) {
        return s.authorizeUpdate(authorize, slot, token, outWriteCount);
    });
}

RunekeepResult RunekeepDeleteSlot(RunekeepSession& session, uint8_t slot, uint32_t* outWriteCount) {
    return guarded(session, kRunekeepDebugFailDelete,
                   [&](KWRunekeepSession& s) { return s.deleteSlot(slot, outWriteCount); });
}

RunekeepResult RunekeepGetData(RunekeepSession& session, platform::Data* outData,
                               uint32_t* outWriteLimit, uint32_t* outWriteCount) {
    return guarded(session, kRunekeepDebugFailGetData, [&](KWRunekeepSession& s) {
        return s.getData(true, outData, outWriteLimit, outWriteCount);
    });
}

uint64_t RunekeepGetBootCount() {
    auto manager = runekeep_hardware();
    std::vector<uint64_t> history;
    if (!manager || !manager->secureElementBootHistory(&history))
        return 0;
    uint64_t sum = 0;
    for (uint64_t count : history)
        sum += count;
    return sum;
}

bool RunekeepPreWarm() {
    auto manager = runekeep_hardware();
    return manager && manager->preWarm();
}

uint8_t RunekeepSlotFromData(const platform::Data& data) {
    for (size_t i = 0; i < data.size() && i < 10; ++i) {
        if (data[i] == kRunekeepNoSlot)
            return uint8_t(i);
    }
    return 255;
}

const char* RunekeepErrorEventName(uint32_t status) {
    switch (status) {
    case kRunekeepStatusSentinel:
        return kRunekeepTallySentinel;
    case kRunekeepStatusEol:
        return kRunekeepTallyEol;
    case kRunekeepStatusNone:
        return kRunekeepTallyDebug;
    default:
        return nullptr;
    }
}

uint64_t RunekeepSetDebugFlags(uint64_t flags) {
    return gDebugFlags.exchange(flags);
}

uint64_t RunekeepGetDebugFlags() {
    return gDebugFlags.load();
}

bool RunekeepIsReportingEnabled() {
    if (gDebugFlags.load() == 0)
        return true;
    forward_log("RunekeepIsReportingEnabled", "not reporting anything while debugging is enabled");
    return false;
}

platform::Data copy_sha256_data(const void* bytes, size_t length) {
    platform::Data digest(SHA256_DIGEST_LENGTH);
    if (!bytes && length)
        return {};
    SHA256(static_cast<const unsigned char*>(bytes), length, digest.data());
    return digest;
}

uint64_t runekeep_elapsed_time(platform::Clock::TimePoint start) {
    // What one read of the clock costs, measured once: the figure leaves it out.
    static const platform::Clock::Duration readCost = [] {
        auto first = platform::Clock::now();
        return platform::Clock::Duration(platform::Clock::now() - first);
    }();
    auto elapsed = platform::Clock::Duration(platform::Clock::now() - start) - readCost;
    if (elapsed.count() < 0)
        return 0;
    return uint64_t(elapsed.count()) / 1000;
}

int runekeep_post_tally(const char* key, int mode, int sample, int64_t value) {
    RunekeepTallyPoster poster;
    {
        std::lock_guard<std::mutex> lock(gPosterMutex);
        poster = gPoster;
    }
    return poster ? poster(key, mode, sample, value) : LVPostTallyScalar(key, mode, sample, value);
}

void runekeep_set_tally_poster_for_testing(RunekeepTallyPoster poster) {
    std::lock_guard<std::mutex> lock(gPosterMutex);
    gPoster = std::move(poster);
}

uint64_t runekeep_make_recovery_value(uint8_t source, uint32_t error, uint32_t status,
                                      uint8_t reason) {
    return uint64_t(3) | uint64_t(source) << 8 | uint64_t(error & 0xff) << 16 |
           uint64_t(status & 0xff) << 24 | uint64_t((status >> 8) & 0xff) << 32 |
           uint64_t(reason) << 40;
}

void runekeep_report_recovery(uint8_t source, uint32_t error, uint32_t status, uint8_t reason) {
    if (!RunekeepIsReportingEnabled())
        return;
    if (const char* event = RunekeepErrorEventName(status))
        runekeep_post_tally(event, kRunekeepTallyAdd, 0, 1);
    runekeep_post_tally(kRunekeepTallyRecoveryRequired, kRunekeepTallySet, 0,
                        int64_t(runekeep_make_recovery_value(source, error, status, reason)));
}

void runekeep_reset_for_testing() {
    {
        Library& l = library();
        std::lock_guard<std::mutex> lock(l.mutex);
        l.tried = false;
        l.manager.reset();
    }
    gDebugFlags.store(0);
    PowerState& p = powerState();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.on)
        platform::nearfield::releasePowerAssertion(p.id);
    p.on = false;
}

} // namespace lockvaultd
