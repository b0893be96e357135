#pragma once

#include "platform/bundle/BQBundle.h"
#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

// Who a request is about: a client string and type as the database keys them, with the
// executable, bundle, extension information and active policy behind them. Made per request;
// only what the process's image fixes may be kept between requests (PRVPeerImageCache).
namespace grantd {

class PRVApplicationRegistry;
class PRVDatabase;
class PRVPeerImageCache;

// What a process's image shows of it, the same for as long as it runs that image: its
// executable, the bundle directory that holds it, and the extension host's information when
// it runs a plug-in.
struct PRVClientImage {
    std::string path;
    platform::fs::FileURL bundleURL;
    std::optional<platform::Dictionary> plugin;
};

inline constexpr int kPRVClientTypeBundle = 0;
inline constexpr int kPRVClientTypePath = 1;
inline constexpr int kPRVClientTypePolicy = 2;

// Where a client's identity comes from.
struct PRVClientSources {
    PRVDatabase& db;
    std::shared_ptr<const PRVApplicationRegistry> apps;
    // The extension host's information on a process that runs a plug-in.
    std::function<std::optional<platform::Dictionary>(pid_t)> plugInInformation;
    // Where connected clients' images are kept; none: each is looked at afresh.
    std::shared_ptr<PRVPeerImageCache> images = nullptr;
};

struct PRVActivePolicy {
    std::optional<int64_t> policyId;
    std::string client; // "<bundle identifier>:<uuid>"
    std::string display;
};

class Client {
public:
    using Ref = std::shared_ptr<const Client>;

    // The token's process, as long as it still runs the image the token was taken of.
    static Ref initWithPid(const platform::tube::AuditToken& token, const PRVClientSources& sources);
    // The token's image, as long as its pid still runs it; logs a refusal.
    static std::optional<PRVClientImage> imageOf(const platform::tube::AuditToken& token,
                                                 const PRVClientSources& sources);
    // The image as kept for a connected client (sources.images), else looked at afresh.
    static std::optional<PRVClientImage> keptImageOf(const platform::tube::AuditToken& token,
                                                     const PRVClientSources& sources);
    // The client an image found for the token shows; its policy is read from the database
    // (on the caller's queue when that is the database queue).
    static Ref initWithImage(const platform::tube::AuditToken& token, const PRVClientImage& image,
                             const PRVClientSources& sources);
    // A 32-byte "target_token", else "client" with "client_type" ("bundle" or "path"); a
    // request without either gets a client without a client string.
    static Ref initWithMessage(const platform::Dictionary& request, const PRVClientSources& sources);
    static Ref initWithBundleIdentifier(const std::string& bundleId, bool isDQ2Proxy,
                                        const PRVClientSources& sources);

    // Computed at each call.
    std::optional<std::string> displayName() const;

    int32_t client_type() const { return client_type_; }
    const std::optional<std::string>& client() const { return client_; }
    std::optional<int64_t> policy_id() const { return policy_id_; }
    bool is_dq2_proxy() const { return is_dq2_proxy_; }
    const std::string& path() const { return path_; }
    const BQBundleRef& bundle() const { return bundle_; }
    pid_t pid() const { return pid_; }
    const std::optional<platform::Dictionary>& plugin() const { return plugin_; }

private:
    bool identifyExtension(const PRVClientSources& sources);
    bool identifyApp(const platform::fs::FileURL& bundleURL, const PRVClientSources& sources);
    void takeActivePolicy(const PRVClientSources& sources, const std::string& policyOwner,
                          const std::string& appId, bool placeholderArgument,
                          bool mayHavePolicy);

    std::function<std::optional<std::string>()> displayNameBlock_;
    bool is_dq2_proxy_ = false;
    int32_t client_type_ = kPRVClientTypeBundle;
    std::optional<std::string> client_;
    std::optional<int64_t> policy_id_;
    std::string path_;
    BQBundleRef bundle_;
    pid_t pid_ = 0;
    std::optional<platform::Dictionary> plugin_;
};

// The active policy selected for a bundle identifier (client type 0), if any.
std::optional<PRVActivePolicy> client_active_policy(PRVDatabase& db, const std::string& bundleId);
// The installed app's bundle, or null.
BQBundleRef app_bundle_for_bundle_id(const PRVApplicationRegistry& apps,
                                     const std::string& bundleId);

} // namespace grantd
