// Bad frames from a phone close that phone's connection alone: hopd logs each, and the watch
// client and a good phone go on.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace hoptest {
namespace {

using namespace platform;
using namespace platform::hop;

Data prefixed(const Data& body) {
    Data out(4 + body.size());
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(body.size() >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

Data plistFrame(const Dictionary& d) {
    return prefixed(*writeBinaryPropertyList(Value(d)));
}

Data concat(Data a, const Data& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Dictionary resource(int64_t size) {
    return Dictionary{{"K", "resource"}, {"ident", "r"}, {"svc", kService}, {"size", size},
                      {"prio", 100}};
}

Dictionary chunk(size_t size) {
    return Dictionary{{"K", "chunk"}, {"ident", "r"}, {"data", Data(size, 1)}};
}

TEST_F(HOPProcessTest, EachBadFrameClosesOnlyThatPhonesConnection) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const Dictionary send{{"K", "send"},     {"ident", "x"},
                          {"svc", kService}, {"type", "message"},
                          {"payload", Dictionary{}}, {"prio", 200}};
    Dictionary wrongType = send;
    wrongType["prio"] = "high";
    struct Case {
        const char* name;
        Data bytes;
        bool greet; // a valid hello first
        bool hangUp; // the phone closes mid-frame
        const char* logged;
    };
    const Case cases[] = {
        {"oversize", Data{0x7f, 0xff, 0xff, 0xff}, true, false, "bad frame"},
        {"truncated", Data{0, 0, 0, 100, 'b', 'p'}, true, true, "truncated"},
        {"unknown kind", plistFrame(Dictionary{{"K", "teleport"}}), true, false, "unknown frame kind"},
        {"wrong value type", plistFrame(wrongType), true, false, "wrong type"},
        {"not a property list", prefixed(Data{'j', 'u', 'n', 'k'}), true, false, "undecodable"},
        {"a send before hello", plistFrame(send), false, false, "before its hello"},
        {"a resource longer than announced",
         concat(plistFrame(resource(10)), plistFrame(chunk(20))), true, false,
         "longer than announced"},
        {"a chunk nobody announced", plistFrame(chunk(5)), true, false, "of no resource"},
        {"a resource cut short", concat(plistFrame(resource(1000)), plistFrame(chunk(10))), true,
         true, "unfinished"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok()) << link.error().description();
        if (c.greet) {
            ASSERT_TRUE((*link)->hello(kPhoneA, "Phone").ok());
        }
        ASSERT_TRUE((*link)->writeRaw(c.bytes).ok());
        if (c.hangUp)
            link->reset();
        else
            EXPECT_TRUE((*link)->waitClosed()) << "hopd keeps a phone that broke the link";
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return device_.serviceLog(kHOPServiceLabel).find(c.logged) != std::string::npos; }))
            << device_.serviceLog(kHOPServiceLabel);

        // Nothing of a broken resource stays in the spool.
        const std::string spool = device_.hostPath(kHOPSpoolDirectory);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return !std::filesystem::exists(spool) || std::filesystem::is_empty(spool);
        }));

        // hopd, the watch client and a good phone go on.
        auto r = phone({"send", "--id", kPhoneA, "--service", kService, "--message",
                        std::string("after=") + c.name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(log_->waitFor([&](const std::vector<Heard>& all) {
            for (const auto& h : all)
                if (h.kind == "message" && h.payload.isDictionary() &&
                    h.payload.asDictionary().find("after") != h.payload.asDictionary().end() &&
                    h.payload.asDictionary().find("after")->second == Value(c.name))
                    return true;
            return false;
        }));
    }
}

} // namespace
} // namespace hoptest
