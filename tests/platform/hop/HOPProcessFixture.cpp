#include "tests/platform/hop/HOPProcessFixture.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace hoptest {

using namespace platform;
using namespace platform::hop;

static Heard heard(std::string kind, Value payload = {}, HOPMessageContext context = {}) {
    Heard h;
    h.kind = std::move(kind);
    h.payload = std::move(payload);
    h.identifier = context.outgoingResponseIdentifier;
    h.pairingID = context.uniqueIDOverride;
    h.ok = true;
    h.context = std::move(context);
    return h;
}

void EventLog::add(Heard h) {
    std::lock_guard lock(mutex_);
    heard_.push_back(std::move(h));
    changed_.notify_all();
}

std::vector<Heard> EventLog::all() const {
    std::lock_guard lock(mutex_);
    return heard_;
}

bool EventLog::waitFor(const std::function<bool(const std::vector<Heard>&)>& pred) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return pred(heard_); });
}

size_t EventLog::count(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& h : heard_)
        n += h.kind == kind;
    return n;
}

std::optional<Heard> EventLog::waitKind(const std::string& kind, const std::string& match) {
    std::optional<Heard> found;
    waitFor([&](const std::vector<Heard>& all) {
        for (const auto& h : all)
            if (h.kind == kind && (match.empty() || h.identifier == match || h.pairingID == match)) {
                found = h;
                return true;
            }
        return false;
    });
    return found;
}

void Recorder::incomingData(HOPService&, const std::string&, const Data& data, const std::string&,
                            const HOPMessageContext& c) {
    log_->add(heard("data", data, c));
}

void Recorder::incomingMessage(HOPService&, const std::string&, const Dictionary& message,
                               const std::string&, const HOPMessageContext& c) {
    log_->add(heard("message", message, c));
}

void Recorder::incomingUnhandledProtobuf(HOPService&, const std::string&, const HOPProtobuf& p,
                                         const std::string&, const HOPMessageContext& c) {
    Heard h = heard("protobuf", p.data, c);
    h.protobufType = p.type;
    h.ok = !p.isResponse;
    log_->add(h);
}

void Recorder::incomingResourceAtURL(HOPService&, const std::string&, const std::string& url,
                                     const Dictionary& metadata, const std::string&,
                                     const HOPMessageContext& c) {
    log_->add(heard("resource", Dictionary{{"path", url}, {"metadata", metadata}}, c));
}

void Recorder::didSendWithSuccess(HOPService&, const std::string&, const std::string& id,
                                  bool success, const std::optional<Error>& error) {
    Heard h = heard("sent");
    h.identifier = id;
    h.ok = success;
    h.code = error ? error->code() : 0;
    h.pairingID = error ? error->domain() : std::string(); // the error's domain
    log_->add(h);
}

void Recorder::connectedDevicesChanged(HOPService&, const std::vector<HOPDevice>&) {
    log_->add(heard("connected"));
}

void Recorder::didSwitchActivePairedDevice(HOPService&, const HOPDevice& d,
                                           std::function<void()> ack) {
    Heard h = heard("switch");
    h.pairingID = d.uniqueIDOverride;
    log_->add(h);
    ack();
}

HOPProcessTest::HOPProcessTest(double timeScale)
    : device_(testsupport::DeviceOptions{true, timeScale}) {}

HOPProcessTest::HOPProcessTest(testsupport::DeviceOptions options) : device_(options) {}

void HOPProcessTest::SetUp() {
    auto added = device_.addService(
        hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath(), hopdArguments()));
    ASSERT_TRUE(added.ok()) << added.error().description();
    auto started = device_.start();
    ASSERT_TRUE(started.ok()) << started.error().description();
    if (hopdArguments().empty()) {
        ASSERT_TRUE(waitForHopd());
    }
}

bool HOPProcessTest::waitForHopd() {
    return testsupport::waitUntil(
        [] { return tube::UnixSocket::isLive(DevicePath(kHOPLinkSocketPath)); },
        std::chrono::seconds(20));
}

testsupport::Device::RunResult HOPProcessTest::phone(const std::vector<std::string>& args,
                                                     std::chrono::milliseconds timeout) {
    return device_.run(testsupport::builtProgram("tools/phone/phone"), args, {}, timeout);
}

std::vector<Dictionary> HOPProcessTest::printed(const std::string& out) {
    std::vector<Dictionary> docs;
    const std::string end = "</plist>";
    size_t start = 0;
    for (size_t at; (at = out.find(end, start)) != std::string::npos; start = at + end.size()) {
        std::string doc = out.substr(start, at + end.size() - start);
        doc.erase(0, doc.find('<'));
        auto v = readXmlPropertyList(std::span(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
        if (v.ok() && v->isDictionary())
            docs.push_back(v->asDictionary());
    }
    return docs;
}

void HOPProcessTest::pair(const std::string& id, const std::string& name) {
    auto r = device_.pairPhone({"--id", id, "--name", name, "--prop",
                    "PQDevicePropertyProductType=Phone9,1", "--prop",
                    "PQDevicePropertySystemVersion=17.2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

std::shared_ptr<HOPService> HOPProcessTest::open(const std::string& service, bool manual) {
    auto s = HOPService::initWithService(service, manual);
    if (!s)
        return nullptr;
    auto recorder = std::make_shared<Recorder>(log_);
    recorders_.push_back(recorder);
    s->addDelegate(recorder, dispatch::Queue::serial("hoptest.delegate"));
    return s;
}

} // namespace hoptest
