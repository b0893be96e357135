#include "consent/PRVAccessDecision.h"

#include "consent/PRVDialkitAppCheck.h"
#include "consent/PRVDSyncControllerInterface.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVServiceTable.h"
#include "consent/PRVUsageDescription.h"
#include "platform/bundle/BQBundle.h"
#include "platform/codesign/ProcessStatus.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/DevicePath.h"
#include "platform/log/Format.h"
#include "platform/prefs/UserDefaults.h"
#include "platform/sandbox/SandboxCheck.h"
#include "platform/sandbox/SandboxExtensionIssue.h"
#include "platform/usernotification/BQUserNotification.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace grantd {

using platform::Dictionary;
using platform::Value;
using platform::tube::AuditToken;

namespace {

constexpr const char* kAllowEntitlement = "com.velbin.private.prv.allow";
constexpr const char* kOverridableEntitlement = "com.velbin.private.prv.allow.overridable";
constexpr const char* kSystemEntitlement = "com.velbin.private.prv.system";
constexpr const char* kDelegatedEntitlement = "com.velbin.prv.delegated-services";
constexpr const char* kParentalDomain = "com.velbin.launchyard";
constexpr const char* kParentalKey = "LYParentalControlsCapabilities";
constexpr const char* kAbortFormat =
    "This app has crashed because it attempted to access privacy-sensitive data without a usage "
    "description.  The app's Info.plist must contain an %@ key with a string value explaining to "
    "the user how the app uses this data.";

const std::string* stringFor(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->second.isString())
        return nullptr;
    return &it->second.asString();
}

bool boolFor(const Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it != dictionary.end() && it->second.isBool() && it->second.asBool();
}

bool arrayContains(const Value& value, const std::string& service) {
    if (!value.isArray())
        return false;
    for (const auto& element : value.asArray()) {
        if (element.isString() && element.asString() == service)
            return true;
    }
    return false;
}

// Read afresh at every request: the home screen changes the domain at any time.
bool restrictedByParentalControls(const std::string& service) {
    platform::prefs::UserDefaults defaults(kParentalDomain);
    Dictionary parental = defaults.persistentDomainForName(kParentalDomain);
    auto capabilities = parental.find(kParentalKey);
    if (capabilities == parental.end())
        return false;
    if (!capabilities->second.isArray()) {
        PRVLog().error("Ignoring %{public}s of %{public}s: not an array", kParentalKey,
                       kParentalDomain);
        return false;
    }
    return arrayContains(capabilities->second, service);
}

// Made once, on first need; free between prompts.
platform::dispatch::Semaphore& promptGate() {
    static auto* gate = new platform::dispatch::Semaphore(1);
    return *gate;
}

// Each waiter holds a thread of the shared pool while it waits; past this many, a request that
// would wait is refused as busy instead (kBusyKey, not a denial), so a flood of prompt requests
// leaves threads for everyone else.
constexpr int kMaxPromptWaiters = 24;
constexpr const char* kBusyKey = "busy";
std::atomic<int> promptWaiters{0};

bool waitForPromptGate(pid_t pid) {
    if (promptWaiters.fetch_add(1) >= kMaxPromptWaiters) {
        promptWaiters.fetch_sub(1);
        PRVLog().error("Too many requests waiting to prompt; refusing pid %d", pid);
        return false;
    }
    promptGate().wait();
    promptWaiters.fetch_sub(1);
    return true;
}

// A format with one object placeholder, given the one argument.
std::string formatted(const std::string& format, const std::string& argument) {
    return platform::log::format(format, argument);
}

} // namespace

struct PRVAccessDecision::Decision {
    explicit Decision(const Dictionary& r) : request(r) {}
    Decision(const Decision&) = delete;
    Decision& operator=(const Decision&) = delete;

    const Dictionary& request;
    const PRVServiceAttributes* service = nullptr;
    std::string name;
    std::string function;
    Client::Ref preset;
    AuditToken token{};
    pid_t pid = -1;
    bool hasTarget = false;
    bool overridden = false;
    int allowed = 0;
    int promptCount = 0;
    bool update = false;
    bool defaultAllow = false;
    std::optional<std::string> usage;
    bool holdsGate = false;
    bool overridable = false; // by entitlement: decided without a client
    std::optional<PRVClientImage> image; // looked at before the database is read
    Client::Ref client;
    struct StoredRow {
        int allowed = 0;
        int promptCount = 0;
    };
    std::optional<StoredRow> row; // as last read
    bool rowRead = false;         // with the client, for the stored decision's first round
    int rowResult = 0;
    std::string clientString;
    int clientType = 0;
    bool* sentUpdate = nullptr;
    PRVEntitlementGates::EntitlementReader task; // made once, at the first entitlement

    ~Decision() {
        if (holdsGate)
            promptGate().signal();
    }
};

bool issue_sandbox_extension(const PRVServiceAttributes& service, Dictionary& reply) {
    if (!service.sandboxExtension)
        return true;
    const std::string extensionClass = "com.velbin.prv." + std::string(service.service);
    char* token = platform::sandbox::sandbox_extension_issue_file(extensionClass.c_str(), "/", 0);
    if (!token)
        return false;
    reply["extension"] = Value(std::string(token));
    std::free(token);
    return true;
}

void PRVAccessDecision::do_PRVAccessRequest(const Dictionary& request, const Client::Ref& preset,
                                            const AuditToken& token, Dictionary& reply,
                                            bool* sentUpdate) {
    Decision d(request);
    d.preset = preset;
    d.sentUpdate = sentUpdate;
    if (const std::string* function = stringFor(request, "function"))
        d.function = *function;
    const std::string* name = stringFor(request, "service");
    d.service = name ? service_attributes_for_name(*name) : nullptr;
    if (!d.service) {
        PRVLog().error("Refusing %{public}s for invalid service: %{public}s", d.function,
                       name ? *name : std::string("(null)"));
        return;
    }
    d.name = *name;
    if (!preset) {
        d.token = token;
        d.pid = token.pid();
    }
    auto target = request.find("target_token");
    if (target != request.end()) {
        if (token.euid() != 0 && !d.service->unrestrictedCheckAuditToken &&
            !c_.gates.client_has_manager_entitlement(request, token))
            return;
        auto targetToken = target->second.isData() ? AuditToken::fromData(target->second.asData())
                                                   : std::nullopt;
        if (!targetToken) {
            PRVLog().error("Refusing %{public}s with oddly shaped audit token from PID[%d]",
                           d.function, token.pid());
            return;
        }
        d.hasTarget = true;
        d.token = *targetToken;
        d.pid = targetToken->pid();
        PRVLog().info("PID[%d] is checking access for target PID[%d]", token.pid(), d.pid);
    }
    if (!preset && grantedWithoutClient(d, reply))
        return;
    if (!preset && !lookedAtImage(d))
        return;
    // The override, the client's policy and its stored row are read together.
    bool identified = false;
    c_.db.db_read([&] {
        identified = identify(d, reply);
        if (identified) {
            d.rowResult = readStoredRow(d);
            d.rowRead = true;
        }
        return 0;
    });
    if (!identified)
        return;
    if (!preset && decidedWithClient(d, reply))
        return;
    if (storedDecision(d, reply))
        return;
    prompt(d, reply);
}

// Steps that settle the request from the process's signature alone; true when it ended.
bool PRVAccessDecision::grantedWithoutClient(Decision& d, Dictionary& reply) {
    d.task = c_.gates.taskOf(d.token);
    if (!d.task)
        return true;
    if (arrayContains(d.task(kAllowEntitlement), d.name)) {
        if (issue_sandbox_extension(*d.service, reply)) {
            PRVLog().notice(
                "Granting PID[%d] access to %s via entitlement 'com.velbin.private.prv.allow'",
                d.pid, d.name);
            reply["result"] = Value(true);
        }
        return true;
    }
    if (!d.service->allowedForPlatformBinaries)
        return false;
    uint32_t flags = 0;
    if (platform::codesign::csops(d.pid, platform::codesign::kCsOpsStatus, &flags, sizeof flags) !=
        0) {
        PRVLog().notice("Can't get CS flags for PID[%d], skipping platform binary check for "
                        "%{public}s",
                        d.pid, d.name);
        return false;
    }
    if (!(flags & platform::codesign::kCsStatusPlatformBinary))
        return false;
    if (issue_sandbox_extension(*d.service, reply)) {
        PRVLog().notice("Granting PID[%d] access to %{public}s due to platform binary check",
                        d.pid, d.name);
        reply["result"] = Value(true);
    }
    return true;
}

void PRVAccessDecision::refuseInvalidClient(const Decision& d) {
    PRVLog().error("Refusing %{public}s for service %{public}s from invalid client with pid %d",
                   d.function, d.name, d.pid);
}

// What the process runs, unless an entitlement decides without it: learnt outside the
// database queue, as it may ask other processes. False when the request ended.
bool PRVAccessDecision::lookedAtImage(Decision& d) {
    d.overridable = arrayContains(d.task(kOverridableEntitlement), d.name);
    if (d.overridable)
        return true;
    d.image = Client::keptImageOf(d.token, c_.clients);
    if (!d.image)
        refuseInvalidClient(d);
    return bool(d.image);
}

// The override flag and the client; false when the request ended.
bool PRVAccessDecision::identify(Decision& d, Dictionary& reply) {
    int result = c_.db.db_eval(
        "SELECT NULL FROM access_overrides WHERE service = ?",
        [&](sqlite3_stmt* s) { c_.db.bindText(s, 1, d.name); },
        [&](sqlite3_stmt*) { d.overridden = true; }, 0);
    if (result != 0)
        return false;
    if (d.preset) {
        d.client = d.preset;
    } else if (d.overridable) {
        if (d.overridden) {
            PRVLog().notice("Restricted PID[%d] access to %{public}s via entitlement "
                            "'com.velbin.private.prv.allow.overridable'",
                            d.pid, d.name);
            reply["restricted"] = Value(true);
        } else if (issue_sandbox_extension(*d.service, reply)) {
            PRVLog().notice("Granting PID[%d] access to %{public}s via entitlement "
                            "'com.velbin.private.prv.allow.overridable'",
                            d.pid, d.name);
            reply["result"] = Value(true);
        }
        return false;
    } else {
        d.client = Client::initWithImage(d.token, *d.image, c_.clients);
        if (!d.client) {
            refuseInvalidClient(d);
            return false;
        }
    }
    if (!d.client->client()) {
        PRVLog().error("Refusing %{public}s to %{public}s for PID[%d] because we could not get "
                       "the client string.",
                       d.function, d.name, d.pid);
        return false;
    }
    d.clientString = *d.client->client();
    d.clientType = d.client->client_type();
    if (d.overridden) {
        PRVLog().notice("Restricted PID[%d] access to %{public}s", d.pid, d.name);
        reply["restricted"] = Value(true);
        return false;
    }
    return true;
}

// The system entitlement marks a grant to store; delegation may still answer for the sandbox.
// True when the request ended.
bool PRVAccessDecision::decidedWithClient(Decision& d, Dictionary& reply) {
    if (arrayContains(d.task(kSystemEntitlement), d.name)) {
        d.allowed = 1;
        d.update = true;
        PRVLog().notice(
            "Granting PID[%d] access to %{public}s via entitlement 'com.velbin.private.prv.system'",
            d.pid, d.name);
    }
    const std::string operation(d.service->sandboxOperationForDelegation);
    if (operation.empty() ||
        !arrayContains(d.task(kDelegatedEntitlement), d.name))
        return false;
    namespace sandbox = platform::sandbox;
    PRVLog().info("Checking PID[%d] for delegated service: %s: operation: %@", d.pid, d.name,
                  operation);
    if (sandbox::sandbox_check(d.pid, nullptr, sandbox::SANDBOX_CHECK_NO_REPORT) == 0) {
        PRVLog().info("PID[%d] for delegated service: %s: operation: %@ is not sandboxed... "
                      "ignoring com.velbin.prv.delegated-services entitlement",
                      d.pid, d.name, operation);
        return false;
    }
    int answer = sandbox::sandbox_check(d.pid, operation.c_str(), sandbox::SANDBOX_CHECK_NO_REPORT);
    if (answer < 0)
        PRVLog().error("delegated service: %s: sandbox_check(%d, %@, ...) fails: %d", d.name,
                       d.pid, operation, errno);
    PRVLog().info("PID[%d] for delegated service: %s: operation: %@ is %s", d.pid, d.name,
                  operation, answer == 0 ? "allowed" : "denied");
    reply["result"] = Value(answer == 0);
    reply["do_not_cache"] = Value(true);
    return true;
}

int PRVAccessDecision::writeGrant(const Decision& d) {
    // An allowed row and no access times to keep: nothing to write, no transaction to open.
    if (!d.update && !d.service->trackAccessTimes)
        return 0;
    return c_.db.db_transaction([&] {
        auto bindPolicy = [&](sqlite3_stmt* s, int index) {
            if (auto policy = d.client->policy_id())
                c_.db.bindInt64(s, index, *policy);
            else
                c_.db.bindNull(s, index);
        };
        if (d.update &&
            c_.db.db_eval(
                "INSERT OR REPLACE INTO access VALUES (?, ?, ?, 1, ?, ?, ?)",
                [&](sqlite3_stmt* s) {
                    c_.db.bindText(s, 1, d.name);
                    c_.db.bindText(s, 2, d.clientString);
                    c_.db.bindInt(s, 3, d.clientType);
                    c_.db.bindInt(s, 4, 1);
                    c_.db.bindNull(s, 5);
                    bindPolicy(s, 6);
                },
                nullptr, 1) != 0)
            return 1;
        if (!d.service->trackAccessTimes)
            return 0;
        auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        return c_.db.db_eval(
            "INSERT OR REPLACE INTO access_times VALUES (?, ?, ?, ?, ?)",
            [&](sqlite3_stmt* s) {
                c_.db.bindText(s, 1, d.name);
                c_.db.bindText(s, 2, d.clientString);
                c_.db.bindInt(s, 3, d.clientType);
                c_.db.bindInt64(s, 4, int64_t(now.count()));
                bindPolicy(s, 5);
            },
            nullptr, 1);
    });
}

int PRVAccessDecision::readStoredRow(Decision& d) {
    d.row.reset();
    return c_.db.db_eval(
        "SELECT allowed, prompt_count, csreq FROM access WHERE service = ? AND client = ? AND "
        "client_type = ?",
        [&](sqlite3_stmt* s) {
            c_.db.bindText(s, 1, d.name);
            c_.db.bindText(s, 2, d.clientString);
            c_.db.bindInt(s, 3, d.clientType);
        },
        [&](sqlite3_stmt* s) {
            d.row = Decision::StoredRow{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1)};
        },
        0);
}

// The stored decision, then what ends without a prompt, then the gate; true when it ended.
bool PRVAccessDecision::storedDecision(Decision& d, Dictionary& reply) {
    const bool preflight = boolFor(d.request, "preflight");
    for (;;) {
        d.defaultAllow = d.service->defaultAllow;
        int result = d.rowRead ? d.rowResult : readStoredRow(d);
        d.rowRead = false;
        if (result != 0) {
            PRVLog().error("Query for current DB state returns error: %d", result);
            return true;
        }
        if (d.row)
            d.allowed = d.row->allowed, d.promptCount = d.row->promptCount;
        if (d.defaultAllow && d.promptCount == 0)
            d.allowed = 1, d.update = true;
        PRVLog().debug("Handling access request: %s:%s, default_allow: %d, allowed: %d, "
                       "prompt_count:%d, update_access: %d, preflight: %s",
                       d.name, d.clientString, int(d.defaultAllow), d.allowed, d.promptCount,
                       int(d.update), preflight ? "yes" : "no");
        if (d.allowed) {
            if (writeGrant(d) == 0 && issue_sandbox_extension(*d.service, reply)) {
                reply["result"] = Value(true);
                if (d.update && !d.defaultAllow)
                    sendUpdate(d, reply, 1);
            }
            return true;
        }
        if (restrictedByParentalControls(d.name)) {
            reply["restricted"] = Value(true);
            PRVLog().notice("%{public}s is restricted by Parental Controls.", d.name);
            return true;
        }
        if (d.promptCount >= 1) {
            PRVLog().info("%{public}s is denied.", d.name);
            return true;
        }
        if (d.service->disableAlert) {
            PRVLog().notice("Service %{public}s does not allow prompting; returning denied.",
                            d.name);
            return true;
        }
        if (preflight) {
            reply["preflight_unknown"] = Value(true);
            return true;
        }
        int phone = grantd_sync_slave_handle_dialkit_app(*d.client, d.name, *d.service, &d.usage, c_.sync);
        if (phone == 2) {
            PRVSyncLog().debug("grantd_sync_slave_handle_dialkit_app() returns ReQuery.");
            continue;
        }
        if (phone == 1) {
            PRVSyncLog().debug("grantd_sync_slave_handle_dialkit_app() returns Denied.");
            return true;
        }
        PRVSyncLog().debug("grantd_sync_slave_handle_dialkit_app() returns Unknown (usage: '%@'); "
                           "will prompt on device.",
                           d.usage.value_or("<none>"));
        if (d.holdsGate)
            return false;
        if (promptGate().wait(platform::Clock::Duration::zero())) {
            d.holdsGate = true;
            return false;
        }
        PRVLog().info("Delaying prompt for pid %d", d.client->pid());
        if (!waitForPromptGate(d.client->pid())) {
            // Nothing was decided: the client may ask again, and must not keep this answer.
            reply[kBusyKey] = true;
            reply["do_not_cache"] = true;
            return true;
        }
        d.holdsGate = true;
    }
}

void PRVAccessDecision::sendUpdate(const Decision& d, const Dictionary& reply, int updateType) {
    if (!c_.sync || !c_.sync->isSyncingEnabled())
        return;
    PRVSyncLog().debug("%s: Sending potential syncAccessUpdate for: %@, %@", "do_PRVAccessRequest",
                       d.name, d.clientString);
    c_.sync->syncAccessUpdateForServiceIdentifier(d.name, d.clientString, d.clientType,
                                                  boolFor(reply, "result") ? 2 : 3, updateType);
    if (d.sentUpdate)
        *d.sentUpdate = true;
}

void PRVAccessDecision::prompt(Decision& d, Dictionary& reply) {
    auto display = d.client->displayName();
    if (!display) {
        PRVLog().error("Unable to prompt for client without display name (%{public}s)",
                       d.client->path());
        return;
    }
    PRVLog().notice("Prompting for access to %{public}s from %{public}s", d.name, d.client->path());
    auto url = platform::fs::FileURL::fileURLWithPath(platform::DevicePath(kPRVStringsBundlePath),
                                                      true);
    BQBundleRef strings = BQBundleCreate(url);
    if (!strings)
        return;
    std::string titleTable;
    if (d.name == "kPRVServiceVisagekey") {
        PRVLog().debug("Using Localizable-Q41 strings table");
        titleTable = "Localizable-Q41";
    }
    std::string titleFormat =
        BQBundleCopyLocalizedString(strings, "REQUEST_ACCESS_SERVICE_" + d.name, "", titleTable);
    std::string title = titleFormat.empty() ? std::string() : formatted(titleFormat, *display);
    if (title.empty())
        return;
    if (!d.usage) {
        bool required = false;
        if (usage_description_for_client(*d.service, *d.client, &d.usage, &required) == 0)
            return;
        if (!d.usage && required) {
            const std::string key(d.service->purposeKey);
            PRVLog().error("Refusing %{public}s for service %{public}s and client %{public}s[%d] "
                           "without %{public}s key",
                           d.function, d.name,
                           d.client->bundle() ? BQBundleCopyBundleURL(d.client->bundle()).path()
                                              : std::string(),
                           d.client->pid(), key);
            if (!d.hasTarget) {
                reply["abort"] = Value(formatted(kAbortFormat, key));
                reply["problem_key"] = Value(key);
            }
            return;
        }
    }
    std::string paragraph;
    if (d.service->alertInfoString) {
        std::string infoFormat =
            BQBundleCopyLocalizedString(strings, "REQUEST_ACCESS_INFO_SERVICE_" + d.name, "", "");
        if (!infoFormat.empty())
            paragraph = formatted(infoFormat, *display);
    }
    std::string message = paragraph;
    if (d.usage)
        message = paragraph.empty() ? *d.usage : platform::log::format("%@\n\n%@", paragraph, *d.usage);
    std::string allow = BQBundleCopyLocalizedString(strings, "REQUEST_ACCESS_ALLOW", "", "");
    std::string deny = BQBundleCopyLocalizedString(strings, "REQUEST_ACCESS_DENY", "", "");
    // The bundle as the watch names it, not where this root keeps it.
    const std::string bundleURL = std::string("file://") + kPRVStringsBundlePath + "/";
    if (allow.empty() || deny.empty())
        return;
    Dictionary alert{{kBQUserNotificationAlertHeaderKey, Value(title)},
                     {kBQUserNotificationDefaultButtonTitleKey, Value(allow)},
                     {kBQUserNotificationAlternateButtonTitleKey, Value(deny)},
                     {kBQUserNotificationLocalizationURLKey, Value(bundleURL)}};
    if (!message.empty())
        alert[kBQUserNotificationAlertMessageKey] = Value(message);
    int32_t error = 0;
    auto notification =
        BQUserNotificationCreate(0, kBQUserNotificationNoDefaultButtonFlag, alert, &error);
    if (!notification || error != 0)
        return;
    uint32_t response = 0;
    if (BQUserNotificationReceiveResponse(notification, 0, &response) != 0)
        return;
    answered(d, response & 3, reply);
}

void PRVAccessDecision::answered(Decision& d, uint32_t response, Dictionary& reply) {
    if (response == kBQUserNotificationDefaultResponse) {
        d.update = true;
        if (writeGrant(d) == 0 && issue_sandbox_extension(*d.service, reply))
            reply["result"] = Value(true);
    } else if (response == kBQUserNotificationAlternateResponse) {
        c_.db.db_eval(
            "INSERT OR REPLACE INTO access VALUES (?, ?, ?, 0, ?, ?, ?)",
            [&](sqlite3_stmt* s) {
                c_.db.bindText(s, 1, d.name);
                c_.db.bindText(s, 2, d.clientString);
                c_.db.bindInt(s, 3, d.clientType);
                c_.db.bindInt(s, 4, d.promptCount + 1);
                c_.db.bindNull(s, 5);
                if (auto policy = d.client->policy_id())
                    c_.db.bindInt64(s, 6, *policy);
                else
                    c_.db.bindNull(s, 6);
            },
            nullptr, 0);
    }
    c_.db.notify_access_changed();
    if (c_.sync)
        sendUpdate(d, reply, 0);
}

} // namespace grantd
