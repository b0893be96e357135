#include "tests/platform/harness/HarnessTestPrograms.h"

#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace harnesstest {

std::string echoDaemonPath() {
    return HARNESS_ECHO_DAEMON;
}
std::string clientPath() {
    return HARNESS_CLIENT;
}
std::string signedClientPath() {
    return HARNESS_CLIENT_SIGNED;
}
std::string otherKeyClientPath() {
    return HARNESS_CLIENT_OTHER_KEY;
}

std::string execClientPath() {
    return HARNESS_EXEC_CLIENT;
}
std::string signedExecClientPath() {
    return HARNESS_EXEC_CLIENT_SIGNED;
}

platform::Dictionary echoServiceDefinition() {
    return testsupport::Device::onDemandService(kEchoLabel, echoDaemonPath(), {kEchoService},
                                                {kEchoService});
}

platform::Value field(const platform::Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? platform::Value() : it->second;
}

ClientReport runClient(testsupport::Device& device, const std::string& program,
                       const std::vector<std::string>& args) {
    std::vector<std::string> argv{kEchoService};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = device.run(program, argv);
    EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
    if (run.exitCode != 0)
        return {};
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size());
    auto plist = platform::readXmlPropertyList(bytes);
    EXPECT_TRUE(plist.ok() && plist->isDictionary()) << run.out;
    if (!plist.ok() || !plist->isDictionary())
        return {};
    const platform::Value* pid = plist->find("pid");
    const platform::Value* reply = plist->find("reply");
    if (!pid || !reply || !reply->isDictionary())
        return {};
    return {pid_t(pid->asInt()), reply->asDictionary()};
}

} // namespace harnesstest
