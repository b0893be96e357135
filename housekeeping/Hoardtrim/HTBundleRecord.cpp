#include "housekeeping/Hoardtrim/HTBundleRecord.h"

#include "platform/workspace/RNKeys.h"

namespace hoardtrim {

namespace ws = platform::workspace;

namespace {

template <class F> decltype(auto) visit(const ws::RNBundleProxy& proxy, F f) {
    return std::visit([&](const auto& p) -> decltype(auto) { return f(*p); }, proxy);
}

} // namespace

HTBundleRecord::HTBundleRecord(ws::RNBundleProxy proxy) : proxy_(std::move(proxy)) {
    kind_ = proxy_.index() == 0   ? Kind::Application
            : proxy_.index() == 1 ? Kind::PlugIn
                                  : Kind::VPNPlugin;
}

const platform::Dictionary& HTBundleRecord::record() const {
    return visit(proxy_, [](const auto& p) -> const platform::Dictionary& { return p.record(); });
}

std::optional<std::string> HTBundleRecord::identifier() const {
    switch (kind_) {
    case Kind::Application:
        return std::get<0>(proxy_)->applicationIdentifier();
    case Kind::PlugIn:
        return std::get<1>(proxy_)->pluginIdentifier();
    case Kind::VPNPlugin:
        return std::get<2>(proxy_)->bundleIdentifier();
    }
    return std::nullopt;
}

std::optional<std::string> HTBundleRecord::bundleIdentifier() const {
    return visit(proxy_, [](const auto& p) { return p.bundleIdentifier(); });
}

std::optional<std::string> HTBundleRecord::dataContainerURL() const {
    return visit(proxy_, [](const auto& p) { return p.dataContainerURL(); });
}

std::optional<std::string> HTBundleRecord::bundleContainerURL() const {
    return visit(proxy_, [](const auto& p) { return p.bundleContainerURL(); });
}

std::map<std::string, std::string> HTBundleRecord::groupContainerURLs() const {
    return visit(proxy_, [](const auto& p) { return p.groupContainerURLs(); });
}

std::vector<std::string> HTBundleRecord::unsupportedGroupContainers() const {
    std::vector<std::string> out;
    if (const auto* groups =
            platform::get<platform::Dictionary>(record(), ws::record::groupContainerURLs))
        for (const auto& [group, value] : *groups)
            if (!value.isString())
                out.push_back(value.description());
    return out;
}

std::vector<std::string> HTBundleRecord::backgroundModes() const {
    return kind_ == Kind::PlugIn ? std::vector<std::string>{} : visit(proxy_, [](const auto& p) {
        if constexpr (requires { p.WUBackgroundModes(); })
            return p.WUBackgroundModes();
        else
            return std::vector<std::string>{};
    });
}

bool HTBundleRecord::isContainerized() const {
    return visit(proxy_, [](const auto& p) { return p.isContainerized(); });
}

bool HTBundleRecord::isKioskshelfApp() const {
    return kind_ == Kind::Application && std::get<0>(proxy_)->isKioskshelfApp();
}

uint64_t HTBundleRecord::staticDiskUsage() const {
    return visit(proxy_, [](const auto& p) { return p.staticDiskUsage(); });
}

uint64_t HTBundleRecord::dynamicDiskUsage() const {
    return visit(proxy_, [](const auto& p) { return p.dynamicDiskUsage(); });
}

const platform::Dictionary* HTBundleRecord::infoDictionaryValue(const std::string& key) const {
    return visit(proxy_, [&](const auto& p) {
        return p.template objectForInfoDictionaryKey<platform::Dictionary>(key);
    });
}

std::string HTBundleRecord::description() const {
    return bundleIdentifier().value_or("(no identifier)");
}

} // namespace hoardtrim
