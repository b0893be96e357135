#include "tests/platform/pluginhost/HostControlClient.h"

#include "platform/foundation/PropertyList.h"
#include "platform/pluginhost/HostControl.h"

namespace pluginhosttest {

ControlReply callHost(testsupport::Device& device, const std::string& service,
                      const std::string& selector, const platform::Array& arguments,
                      size_t replyValues, Caller caller) {
    ControlReply out;
    auto xml = platform::writeXmlPropertyList(platform::Value(arguments));
    if (!xml)
        return out;
    std::vector<std::string> args{"--key", PLUGINHOST_TEST_PLATFORM_KEY, "--identifier",
                                  "com.velbin.test.hostcontrol", "--entitlement"};
    args.push_back(caller == Caller::Entitled
                       ? std::string(platform::pluginhost::kPluginHostControlEntitlement) + "=true"
                       : std::string("com.velbin.test.unrelated=true"));
    args.insert(args.end(), {"call", service, selector, std::string(xml->begin(), xml->end()),
                             "--reply-values", std::to_string(replyValues), "--timeout", "20"});
    auto run = device.run(PLUGINHOST_TEST_TUBECTL, args);
    out.exitCode = run.exitCode;
    out.out = run.out;
    out.err = run.err;
    auto reply = platform::readXmlPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
    if (reply && reply->isArray())
        out.values = reply->asArray();
    return out;
}

std::string errorIn(const platform::Value& value) {
    const platform::Dictionary* d = value.getIf<platform::Dictionary>();
    const std::string* domain = d ? platform::get<std::string>(*d, "domain") : nullptr;
    if (!domain)
        return {};
    std::string text = *domain + " " + std::to_string(platform::getOr<int64_t>(*d, "code", 0));
    if (const platform::Dictionary* info = platform::get<platform::Dictionary>(*d, "userInfo"))
        for (const auto& [key, v] : *info)
            if (v.isString())
                text += " " + v.asString();
    return text;
}

} // namespace pluginhosttest
