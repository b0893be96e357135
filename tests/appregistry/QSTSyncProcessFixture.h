#pragma once

#include "tests/workspace/WorkspaceProcessFixture.h"

#include "appregistry/QSTApplicationStore.h"
#include "appregistry/QSTKZStoreSerializer.h"
#include "appregistry/QSTSyncConstants.h"
#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "tests/support/WaitUntil.h"

#include <future>
#include <mutex>

namespace appregistry {

// A device with the application registry and the phone link, a paired phone driven by the
// phone tool, and the app fixture installable.
class QSTSyncProcessFixture : public workspacetest::WorkspaceProcessFixture {
protected:
    static constexpr const char* kPhone = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
    static constexpr const char* kApp = "com.example.watchapp";

    // What one session sent the phone, decoded, and how the phone's side ended.
    struct PhoneSession {
        int exitCode = -1;
        std::vector<std::string> steps;                               // "kz" of each watch step
        std::vector<std::shared_ptr<platform::kz::KZChange>> objects; // the changes, decoded
        std::vector<bool> requests;                                   // reset flag of each request
        std::string out;
    };

    void SetUp() override {
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        WorkspaceProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(waitForTheLink());
        auto paired = device.pairPhone({"--id", kPhone, "--name", "Phone"});
        ASSERT_EQ(paired.exitCode, 0) << paired.err;
        platform::log::Logger::setShowPrivate(true);
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard guard(linesLock_);
            if (line.name == "Rosterbook")
                lines_.push_back(line.message);
        });
    }
    // hopd listening for the phone, as after every start of the device's services.
    static bool waitForTheLink() {
        return testsupport::waitUntil([] {
            return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        }, std::chrono::seconds(20));
    }
    void TearDown() override {
        platform::log::setTestSink({});
        platform::log::Logger::setShowPrivate(false);
    }

    testsupport::Device::RunResult phone(const std::vector<std::string>& args) {
        return device.run(testsupport::builtProgram("tools/phone/phone"), args);
    }
    // A session the phone starts and lets the watch send in; `extra` as the phone tool takes it.
    std::future<PhoneSession> session(std::vector<std::string> extra) {
        std::vector<std::string> args{"sync", "--id", kPhone, "--service", QSTSyncServiceName, "--watch-sends"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::async(std::launch::async, [this, args] { return decoded(phone(args)); });
    }
    // Only waits for the watch's next request.
    std::future<PhoneSession> request() {
        return session({"--wait-request", "--end", "failed", "--domain", "none", "--code", "1"});
    }

    static PhoneSession decoded(const testsupport::Device::RunResult& r) {
        PhoneSession s;
        s.exitCode = r.exitCode;
        s.out = r.out + r.err;
        for (const auto& doc : printedDocuments(r.out)) {
            const platform::Dictionary* payload = platform::get<platform::Dictionary>(doc, "payload");
            if (!payload)
                continue;
            std::string step = platform::getOr<std::string>(*payload, "kz", {});
            s.steps.push_back(step);
            if (step == "request")
                s.requests.push_back(platform::getOr<bool>(*payload, "reset", false));
            if (step != "change")
                continue;
            platform::Data data = platform::getOr<platform::Data>(*payload, "data", platform::Data{});
            s.objects.push_back(QSTKZStoreSerializer::KZObjectWithData(data));
        }
        return s;
    }
    static std::vector<platform::Dictionary> printedDocuments(const std::string& out) {
        std::vector<platform::Dictionary> docs;
        const std::string end = "</plist>";
        size_t start = 0;
        for (size_t at; (at = out.find(end, start)) != std::string::npos; start = at + end.size()) {
            std::string doc = out.substr(start, at + end.size() - start);
            doc.erase(0, doc.find('<'));
            auto v = platform::readPropertyList(std::span(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
            if (v && v->isDictionary())
                docs.push_back(v->asDictionary());
        }
        return docs;
    }
    static std::vector<std::string> identifiers(const PhoneSession& s) {
        std::vector<std::string> ids;
        for (const auto& o : s.objects) {
            if (!o)
                ids.push_back("(undecodable)");
            else if (dynamic_cast<const QSTPBWorkspaceMetadata*>(o.get()))
                ids.push_back("metadata");
            else
                ids.push_back(o->objectIdentifier());
        }
        return ids;
    }

    void installApp() {
        ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    }
    bool sawLine(const std::string& text) {
        return testsupport::waitUntil([&] {
            std::lock_guard guard(linesLock_);
            return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
        });
    }

    bool sawLineStarting(const std::string& prefix) {
        return testsupport::waitUntil([&] {
            std::lock_guard guard(linesLock_);
            return std::any_of(lines_.begin(), lines_.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; });
        });
    }

    std::mutex linesLock_;
    std::vector<std::string> lines_;
};

} // namespace appregistry
