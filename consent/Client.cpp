#include "consent/Client.h"

#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVPeerImageCache.h"
#include "platform/extensionhost/GJManager.h"
#include "platform/tube/ProcessExecutable.h"
#include "platform/tube/ProcessImages.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <unistd.h>

namespace grantd {

using platform::Dictionary;
using platform::tube::AuditToken;
using platform::tube::ProcessExecutable;
using platform::tube::ProcessImages;
namespace gj = platform::extensionhost;

namespace {

// The token's pid still runs the image the token was taken of: a pid reused by another
// process, or an exec since, must not lend the token its identity.
bool sameImage(const AuditToken& token, const ProcessImages* images) {
    if (token.pid() <= 0)
        return false;
    if (images) {
        ProcessImages::sync();
        uint32_t version = images->of(token.pid()).version;
        return version != 0 && version == token.pidVersion();
    }
    uint64_t start = AuditToken::startTimeOf(token.pid());
    return start != 0 && uint32_t(start) == token.pidVersion();
}

// proc_pidpath: the executable of the token's image, into `size` bytes; the length, or -1
// with errno. A path that does not fit is refused, not cut to another. `whileOpen` runs with
// the file held, before the link is read again: what it found through the link is of the same
// file unless the process exec'd meanwhile, which the caller's second image check sees.
ssize_t proc_pidpath(const AuditToken& token, const ProcessImages* images, char* buffer,
                     size_t size, const std::function<void()>& whileOpen) {
    auto file = ProcessExecutable::open(token.pid(), token.pidVersion(), images);
    if (!file.ok()) {
        errno = int(file.error().code());
        return -1;
    }
    whileOpen();
    std::string path = ProcessExecutable::pathOf(token.pid(), *file);
    errno = path.empty() ? ESRCH : ENAMETOOLONG;
    if (path.empty() || path.size() >= size)
        return -1;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return ssize_t(path.size());
}

const std::string* stringFor(const Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString())
        return nullptr;
    return &it->second.asString();
}

std::string executablePathOf(const BQBundleRef& bundle) {
    if (!bundle)
        return {};
    auto url = BQBundleCopyExecutableURL(bundle);
    return url.isNull() ? std::string() : url.path();
}

std::optional<std::string> localizedNameOf(const std::shared_ptr<const PRVApplicationRegistry>& apps,
                                           const std::string& bundleId, bool placeholder) {
    auto proxy = apps->applicationProxyForIdentifier(bundleId, placeholder);
    if (!proxy)
        return std::nullopt;
    return proxy->localizedName;
}

} // namespace

std::optional<PRVActivePolicy> client_active_policy(PRVDatabase& db, const std::string& bundleId) {
    std::optional<PRVActivePolicy> found;
    db.db_eval(
        "SELECT\tid, uuid, display FROM\tpolicies JOIN active_policy ON (policies.id = "
        "active_policy.policy_id) WHERE\tactive_policy.client_type = ? AND active_policy.client = ?",
        [&](sqlite3_stmt* s) {
            db.bindInt(s, 1, kPRVClientTypeBundle);
            db.bindText(s, 2, bundleId);
        },
        [&](sqlite3_stmt* s) {
            PRVActivePolicy policy;
            if (sqlite3_column_type(s, 0) != SQLITE_NULL)
                policy.policyId = sqlite3_column_int64(s, 0);
            auto text = [s](int column) {
                auto* raw = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
                return raw ? std::string(raw) : std::string();
            };
            policy.client = bundleId + ":" + text(1);
            policy.display = text(2);
            found = std::move(policy);
        },
        0);
    return found;
}

BQBundleRef app_bundle_for_bundle_id(const PRVApplicationRegistry& apps,
                                     const std::string& bundleId) {
    auto proxy = apps.applicationProxyForIdentifier(bundleId);
    if (!proxy) {
        PRVLog().error("No app found for %{public}s", bundleId);
        return nullptr;
    }
    PRVLog().notice("Found app for %{public}s: %{public}s", bundleId,
                    proxy->bundleURL.value_or(""));
    if (!proxy->bundleURL)
        return nullptr;
    return BQBundleCreate(platform::fs::FileURL::fileURLWithPath(*proxy->bundleURL, true));
}

void Client::takeActivePolicy(const PRVClientSources& sources, const std::string& policyOwner,
                              const std::string& appId, bool placeholderArgument,
                              bool mayHavePolicy) {
    auto policy = mayHavePolicy ? client_active_policy(sources.db, policyOwner) : std::nullopt;
    if (policy) {
        client_type_ = kPRVClientTypePolicy;
        client_ = policy->client;
        policy_id_ = policy->policyId;
        displayNameBlock_ = [display = policy->display]() -> std::optional<std::string> {
            return display;
        };
        return;
    }
    client_type_ = kPRVClientTypeBundle;
    displayNameBlock_ = [apps = sources.apps, appId, placeholderArgument] {
        return localizedNameOf(apps, appId, placeholderArgument);
    };
}

bool Client::identifyExtension(const PRVClientSources& sources) {
    const std::string* containing = stringFor(*plugin_, gj::GJManagerContainingIdentifierKey);
    client_ = *containing;
    const std::string* containingPath = stringFor(*plugin_, gj::GJManagerContainingPathKey);
    if (containingPath)
        bundle_ = BQBundleCreate(platform::fs::FileURL::fileURLWithPath(*containingPath, true));
    if (!bundle_) {
        PRVLog().error("Refusing extension without containing app bundle (%{public}s)", path_);
        return false;
    }
    const std::string* own = stringFor(*plugin_, gj::GJManagerPlugInBundleIdentifierKey);
    // Without its own identifier an extension can carry no policy: it is its app.
    takeActivePolicy(sources, own ? *own : std::string(), *containing, false, own != nullptr);
    return true;
}

bool Client::identifyApp(const platform::fs::FileURL& bundleURL, const PRVClientSources& sources) {
    if (!bundleURL.isNull())
        bundle_ = BQBundleCreate(bundleURL);
    std::string identifier = BQBundleGetIdentifier(bundle_);
    if (!bundle_ || identifier.empty()) {
        PRVLog().error("Refusing client without bundle identifier (%{public}s)", path_);
        return false;
    }
    client_ = identifier;
    takeActivePolicy(sources, identifier, identifier, true, true);
    return true;
}

std::optional<PRVClientImage> Client::imageOf(const AuditToken& token,
                                              const PRVClientSources& sources) {
    char buffer[1024] = {};
    auto images = ProcessImages::current();
    std::optional<Dictionary> plugin;
    // The extension lookup finds the process's executable by pid too.
    auto lookUpPlugIn = [&] {
        if (sources.plugInInformation)
            plugin = sources.plugInInformation(token.pid());
    };
    ssize_t length = sameImage(token, images.get())
                         ? proc_pidpath(token, images.get(), buffer, sizeof buffer, lookUpPlugIn)
                         : -1;
    if (length > 0 && !sameImage(token, images.get())) {
        length = -1; // the pid was reused, or the process exec'd, meanwhile
        errno = ESRCH;
    }
    if (length < 1) {
        int error = length < 0 && errno != 0 ? errno : ESRCH;
        PRVLog().error("Refusing client without path (pid %d): (#%d) %{public}s", token.pid(),
                       error, std::strerror(error));
        return std::nullopt;
    }
    auto bundleURL =
        BQBundleCopyBundleURLForExecutableURL(platform::fs::FileURL::fileURLWithPath(buffer));
    return PRVClientImage{buffer, bundleURL, std::move(plugin)};
}

std::optional<PRVClientImage> Client::keptImageOf(const AuditToken& token,
                                                  const PRVClientSources& sources) {
    auto lookUp = [&] { return imageOf(token, sources); };
    return sources.images ? sources.images->imageOf(token, lookUp) : lookUp();
}

Client::Ref Client::initWithImage(const AuditToken& token, const PRVClientImage& image,
                                  const PRVClientSources& sources) {
    auto client = std::shared_ptr<Client>(new Client());
    client->path_ = image.path;
    client->pid_ = token.pid();
    client->plugin_ = image.plugin;
    bool identified =
        client->plugin_ && stringFor(*client->plugin_, gj::GJManagerContainingIdentifierKey)
            ? client->identifyExtension(sources)
            : client->identifyApp(image.bundleURL, sources);
    return identified ? client : nullptr;
}

Client::Ref Client::initWithPid(const AuditToken& token, const PRVClientSources& sources) {
    auto image = keptImageOf(token, sources);
    return image ? initWithImage(token, *image, sources) : nullptr;
}

Client::Ref Client::initWithMessage(const Dictionary& request, const PRVClientSources& sources) {
    auto target = request.find("target_token");
    if (target != request.end() && target->second.isData() &&
        target->second.asData().size() == AuditToken::kBytes) {
        auto token = AuditToken::fromData(target->second.asData());
        return token ? initWithPid(*token, sources) : nullptr;
    }
    auto client = std::shared_ptr<Client>(new Client());
    const std::string* type = stringFor(request, "client_type");
    const std::string* name = stringFor(request, "client");
    if (!type || !name)
        return client;
    if (*type == "bundle") {
        client->client_type_ = kPRVClientTypeBundle;
        client->bundle_ = app_bundle_for_bundle_id(*sources.apps, *name);
        client->path_ = executablePathOf(client->bundle_);
    } else if (*type == "path") {
        client->client_type_ = kPRVClientTypePath;
        client->path_ = *name;
    } else {
        return nullptr;
    }
    client->client_ = *name;
    return client;
}

Client::Ref Client::initWithBundleIdentifier(const std::string& bundleId, bool isDQ2Proxy,
                                             const PRVClientSources& sources) {
    auto client = std::shared_ptr<Client>(new Client());
    client->client_ = bundleId;
    client->is_dq2_proxy_ = isDQ2Proxy;
    client->bundle_ = app_bundle_for_bundle_id(*sources.apps, bundleId);
    client->path_ = executablePathOf(client->bundle_);
    client->displayNameBlock_ = [apps = sources.apps, bundleId] {
        return localizedNameOf(apps, bundleId, false);
    };
    return client;
}

std::optional<std::string> Client::displayName() const {
    if (!displayNameBlock_)
        return std::nullopt;
    return displayNameBlock_();
}

} // namespace grantd
