// Messages both ways between a signed watch client and the phone CLI through hopd: payloads
// and options kept, priorities, replies, time-outs and refusals, queue-one, manual acks and
// the entitlement that decides which services a client may open.
#include "platform/hop/HOPConstants.h"
#include "platform/notify/Notify.h"
#include "tests/platform/hop/HOPProcessFixture.h"

#include "platform/foundation/DevicePath.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace hoptest {
namespace {

using namespace platform;
using namespace platform::hop;

const HOPService::Destinations kDefault{HOPDefaultPairedDevice};

class HOPMessageTest : public HOPProcessTest {
protected:
    // The phone CLI in the background, as the watch does its part.
    std::future<testsupport::Device::RunResult> phoneLater(std::vector<std::string> args) {
        return std::async(std::launch::async, [this, args] { return phone(args); });
    }
    std::string send(HOPService& s, const Dictionary& message, int64_t priority = 200,
                     const Dictionary& options = {}) {
        std::string id;
        Error error;
        EXPECT_TRUE(s.sendMessage(message, kDefault, priority, options, &id, &error))
            << error.description();
        return id;
    }
};

TEST_F(HOPMessageTest, DictionariesDataAndProtobufsKeepTheirOptionsBothWays) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const Dictionary options{{HOPSendMessageOptionEncryptPayloadKey, true},
                             {HOPSendMessageOptionAllowCloudDeliveryKey, true},
                             {HOPSendMessageOptionBypassTandraKey, false},
                             {HOPSendMessageOptionTimeoutKey, 300.0}};
    auto phoneSide = phoneLater({"expect", "--id", kPhoneA, "--count", "3"});
    std::string id1 = send(*s, Dictionary{{"k", "v"}, {"n", 7}}, 200, options);
    std::string id2, id3;
    Error error;
    ASSERT_TRUE(s->sendData(Data{1, 2, 3}, kDefault, 100, options, &id2, &error));
    ASSERT_TRUE(s->sendProtobuf(HOPProtobuf{5, Data{9, 8}, false}, kDefault, 300, options, &id3, &error));

    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto got = printed(r.out);
    ASSERT_EQ(got.size(), 3u) << r.out;
    std::map<std::string, Dictionary> byType;
    for (const auto& g : got) {
        byType[g.find("type")->second.asString()] = g;
        EXPECT_EQ(g.find("options")->second, Value(options));
        EXPECT_EQ(g.find("service")->second, Value(kService));
    }
    EXPECT_EQ(byType["message"]["payload"], Value(Dictionary{{"k", "v"}, {"n", 7}}));
    EXPECT_EQ(byType["message"]["identifier"], Value(id1));
    EXPECT_EQ(byType["data"]["payload"], Value(Data{1, 2, 3}));
    EXPECT_EQ(byType["data"]["priority"], Value(100));
    EXPECT_EQ(byType["protobuf"]["payload"], Value(Data{9, 8}));
    EXPECT_EQ(byType["protobuf"]["protobufType"], Value(5));
    for (const auto& id : {id1, id2, id3}) {
        auto sent = log_->waitKind("sent", id);
        ASSERT_TRUE(sent) << id;
        EXPECT_TRUE(sent->ok);
    }

    struct Case {
        std::vector<std::string> args;
        const char* kind;
        Value payload;
        int64_t protobufType;
    };
    const Case cases[] = {
        {{"--message", "a:int=1", "--opt", "HOPSendMessageOptionSubServiceKey=com.example.sub"},
         "message",
         Dictionary{{"a", 1}},
         0},
        // Text unless typed: a zip code keeps its zero, an overlong number its digits.
        {{"--message", "zip=02139", "--message", "long=99999999999999999999", "--message",
          "n:int=-7", "--message", "r:real=1.5", "--message", "yes:bool=true", "--message",
          "raw:hex=00ff", "--opt", "HOPSendMessageOptionSubServiceKey=com.example.sub"},
         "message",
         Dictionary{{"zip", "02139"},
                    {"long", "99999999999999999999"},
                    {"n", -7},
                    {"r", 1.5},
                    {"yes", true},
                    {"raw", Data{0x00, 0xff}}},
         0},
        {{"--data", "hello"}, "data", Data{'h', 'e', 'l', 'l', 'o'}, 0},
        {{"--data-hex", "00017f80ff"}, "data", Data{0x00, 0x01, 0x7f, 0x80, 0xff}, 0},
        {{"--protobuf", "9", "--data", "xy"}, "protobuf", Data{'x', 'y'}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> args{"send", "--id", kPhoneA, "--service", kService};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto sent = phone(args);
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
        auto answer = printed(sent.out);
        ASSERT_EQ(answer.size(), 1u);
        auto heard = log_->waitKind(c.kind, answer[0]["identifier"].asString());
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->payload, c.payload);
        EXPECT_EQ(heard->protobufType, c.protobufType);
        EXPECT_EQ(heard->context.fromID, std::string(kHOPFromIDPrefix) + kPhoneA);
        EXPECT_EQ(heard->context.uniqueIDOverride, kPhoneA);
        ASSERT_TRUE(s->deviceForFromID(heard->context.fromID));
        EXPECT_TRUE(s->deviceForFromID(heard->context.fromID)->isActive);
        if (std::string(c.kind) == "message") {
            EXPECT_EQ(heard->context.serviceIdentifier, "com.example.sub");
        }
    }
}

TEST_F(HOPMessageTest, PrioritiesOrderWhatWaitsForThePhone) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    send(*s, Dictionary{{"m", "low"}}, 100);
    send(*s, Dictionary{{"m", "urgent"}}, 300);
    send(*s, Dictionary{{"m", "high"}}, 200);
    send(*s, Dictionary{{"m", "urgent2"}}, 300);
    auto r = phone({"expect", "--id", kPhoneA, "--count", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> order;
    for (auto& g : printed(r.out))
        order.push_back(g["payload"].asDictionary().find("m")->second.asString());
    EXPECT_EQ(order, (std::vector<std::string>{"urgent", "urgent2", "high", "low"}));
}

TEST_F(HOPMessageTest, AReplyPairsWithItsRequestByResponseIdentifier) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    // The watch asks, the phone answers.
    auto phoneSide = phoneLater({"expect", "--id", kPhoneA, "--reply", "answer:int=42"});
    std::string request =
        send(*s, Dictionary{{"q", "?"}}, 200, Dictionary{{HOPSendMessageOptionExpectsPeerResponseKey, true}});
    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(printed(r.out).at(0)["expectsPeerResponse"], Value(true));
    auto reply = log_->waitKind("message");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->context.incomingResponseIdentifier, request);
    EXPECT_EQ(reply->payload, Value(Dictionary{{"answer", 42}}));

    // The phone asks, the watch answers.
    auto asking = phoneLater({"send", "--id", kPhoneA, "--service", kService, "--message", "q=2",
                              "--await-reply"});
    ASSERT_TRUE(log_->waitFor([](const std::vector<Heard>& all) {
        return std::count_if(all.begin(), all.end(), [](auto& h) { return h.kind == "message"; }) == 2;
    }));
    Heard question = log_->all().back();
    for (const auto& h : log_->all())
        if (h.kind == "message")
            question = h;
    EXPECT_TRUE(question.context.expectsPeerResponse);
    send(*s, Dictionary{{"a", 2}}, 200,
         Dictionary{{HOPSendMessageOptionPeerResponseIdentifierKey,
                     question.context.outgoingResponseIdentifier}});
    auto asked = asking.get();
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    auto docs = printed(asked.out);
    ASSERT_EQ(docs.size(), 2u) << asked.out;
    EXPECT_EQ(docs[1]["incomingResponseIdentifier"], docs[0]["identifier"]);
    EXPECT_EQ(docs[1]["payload"], Value(Dictionary{{"a", 2}}));
}

// A phone that has its answer ready writes it with its ack: both frames come in one record,
// and the client still hears that its request was sent before it hears the answer.
TEST_F(HOPMessageTest, AnAckAndTheAnswerInOneWriteArriveInThatOrder) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    auto link = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
    ASSERT_TRUE(link.ok());
    ASSERT_TRUE((*link)->hello(kPhoneA, "Phone").ok());
    ASSERT_TRUE((*link)->awaitPaired().ok());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string request;
        Error error;
        ASSERT_TRUE(s->sendProtobuf(HOPProtobuf{1, Data{uint8_t(round)}, false}, kDefault, 200, {}, &request, &error))
            << error.description();
        auto heard = (*link)->nextSend();
        ASSERT_TRUE(heard);
        ASSERT_EQ(heard->identifier, request);
        phone::SendOptions options;
        options.protobufType = 2;
        options.inResponseTo = request;
        auto answer = (*link)->ackAndSendProtobuf(request, kService, Data{'a', uint8_t(round)}, options);
        ASSERT_TRUE(answer.ok()) << answer.error().description();
        auto got = log_->waitKind("protobuf", *answer);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->payload, Value(Data{'a', uint8_t(round)}));
        EXPECT_EQ(got->context.incomingResponseIdentifier, request);
        auto phoneAck = (*link)->ackFor(*answer);
        ASSERT_TRUE(phoneAck);
        EXPECT_TRUE(phoneAck->ok);
        const auto all = log_->all();
        auto sent = std::find_if(all.begin(), all.end(), [&](const Heard& h) {
            return h.kind == "sent" && h.identifier == request;
        });
        auto answered =
            std::find_if(all.begin(), all.end(), [&](const Heard& h) { return h.identifier == *answer; });
        ASSERT_NE(sent, all.end());
        EXPECT_TRUE(sent->ok);
        EXPECT_LT(sent - all.begin(), answered - all.begin());
    }
}

TEST_F(HOPMessageTest, RefusalsAreImmediateAndAnExpiredTimeoutFailsOnceWith23) {
    auto s = open();
    ASSERT_TRUE(s);
    std::string id;
    Error error;
    EXPECT_FALSE(s->sendMessage(Dictionary{{"x", 1}}, kDefault, 200, {}, &id, &error));
    EXPECT_EQ(error.domain(), "com.velbin.hopwire.error");
    EXPECT_EQ(error.code(), kHOPErrorNoDevice) << "no paired phone";
    EXPECT_NE(device_.serviceLog(kHOPServiceLabel).find("<Default>: no active paired device (18)"),
              std::string::npos)
        << "before a pairing no device is the normal state, not an error";

    pair(kPhoneA);
    EXPECT_FALSE(s->sendMessage(Dictionary{{"x", 1}}, kDefault, 150, {}, &id, &error));
    EXPECT_EQ(error.code(), kHOPErrorInvalidSend) << "a priority nobody uses";

    // The phone is away: the send expires (30 s, scaled).
    std::string expiring =
        send(*s, Dictionary{{"x", "late"}}, 200, Dictionary{{HOPSendMessageOptionTimeoutKey, 30.0}});
    auto failed = log_->waitKind("sent", expiring);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(failed->code, 23);
    EXPECT_EQ(failed->pairingID, HOPErrorDomain);

    // A later send reaches the phone; the expired one never does and fails only once.
    std::string later = send(*s, Dictionary{{"x", "now"}});
    auto r = phone({"expect", "--id", kPhoneA});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(printed(r.out).at(0)["identifier"], Value(later));
    ASSERT_TRUE(log_->waitKind("sent", later));
    size_t results = 0;
    for (const auto& h : log_->all())
        results += h.kind == "sent" && h.identifier == expiring;
    EXPECT_EQ(results, 1u);
}

// Time-outs queued longest first still fail shortest first, each once; a send the phone
// took in time does not fail when its time comes.
TEST_F(HOPMessageTest, SendsTimeOutInTheOrderOfTheirDeadlinesNotOfTheirSending) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    std::string taken = send(*s, Dictionary{{"x", "taken"}}, 200, Dictionary{{HOPSendMessageOptionTimeoutKey, 20.0}});
    auto r = phone({"expect", "--id", kPhoneA});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto took = log_->waitKind("sent", taken);
    ASSERT_TRUE(took);
    EXPECT_TRUE(took->ok);

    // The phone is away now.
    std::vector<std::string> ids;
    for (double seconds : {90.0, 30.0, 60.0})
        ids.push_back(send(*s, Dictionary{{"t", seconds}}, 200, Dictionary{{HOPSendMessageOptionTimeoutKey, seconds}}));
    for (const auto& id : ids)
        ASSERT_TRUE(log_->waitKind("sent", id)) << id;
    std::vector<std::string> failedInOrder;
    for (const auto& h : log_->all())
        if (h.kind == "sent") {
            EXPECT_EQ(h.ok, h.identifier == taken) << h.identifier;
            failedInOrder.push_back(h.identifier);
        }
    EXPECT_EQ(failedInOrder, (std::vector<std::string>{taken, ids[1], ids[2], ids[0]}));
    for (const auto& h : log_->all())
        if (h.kind == "sent" && !h.ok)
            EXPECT_EQ(h.code, kHOPErrorTimedOut);
}

TEST_F(HOPMessageTest, QueueOneDeliversOnlyTheNewestAndCancelEndsAnUnsentSend) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const Dictionary one{{HOPSendMessageOptionQueueOneIdentifierKey, "state"}};
    std::string first = send(*s, Dictionary{{"v", 1}}, 200, one);
    std::string second = send(*s, Dictionary{{"v", 2}}, 200, one);
    std::string newest = send(*s, Dictionary{{"v", 3}}, 200, one);
    std::string cancelled = send(*s, Dictionary{{"v", "cancelled"}});
    Error error;
    ASSERT_TRUE(s->cancelIdentifier(cancelled, &error)) << error.description();
    std::string sentinel = send(*s, Dictionary{{"v", "after"}}, 100);

    auto r = phone({"expect", "--id", kPhoneA, "--count", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto got = printed(r.out);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["identifier"], Value(newest));
    EXPECT_EQ(got[1]["identifier"], Value(sentinel));
    struct Expected {
        std::string id;
        bool ok;
        int64_t code;
    };
    for (const auto& e : {Expected{first, false, kHOPErrorSuperseded},
                          Expected{second, false, kHOPErrorSuperseded},
                          Expected{cancelled, false, kHOPErrorCancelled}, Expected{newest, true, 0},
                          Expected{sentinel, true, 0}}) {
        auto h = log_->waitKind("sent", e.id);
        ASSERT_TRUE(h) << e.id;
        EXPECT_EQ(h->ok, e.ok) << e.id;
        EXPECT_EQ(h->code, e.code) << e.id;
    }
}

TEST_F(HOPMessageTest, OnAManualAckServiceThePhonesSendCompletesOnlyAfterTheAck) {
    pair(kPhoneA);
    auto s = open(kManualService, true);
    ASSERT_TRUE(s);
    auto sending = phoneLater({"send", "--id", kPhoneA, "--service", kManualService, "--message", "m=1"});
    auto heard = log_->waitKind("message");
    ASSERT_TRUE(heard);
    // Delivered and not acknowledged: the phone still waits.
    EXPECT_EQ(sending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    s->sendAckForMessageWithContext(heard->context);
    auto r = sending.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(printed(r.out).at(0)["ok"], Value(true));
}

// A client that went without acknowledging: whichever client of the service acknowledges by
// hand is there once it has gone gets the message again, and the phone's send completes at
// that one's ack.
TEST_F(HOPMessageTest, WhatAClientLeftUnacknowledgedGoesAgainToTheNextClientOfTheService) {
    pair(kPhoneA);
    auto first = open(kManualService, true);
    ASSERT_TRUE(first);
    auto sending =
        phoneLater({"send", "--id", kPhoneA, "--service", kManualService, "--message", "m:int=1"});
    ASSERT_TRUE(log_->waitKind("message"));
    first.reset();
    auto second = open(kManualService, true);
    ASSERT_TRUE(second);
    ASSERT_TRUE(log_->waitFor([](const std::vector<Heard>& all) {
        return std::count_if(all.begin(), all.end(), [](const Heard& h) { return h.kind == "message"; }) == 2;
    }));
    Heard again;
    for (const auto& h : log_->all())
        if (h.kind == "message")
            again = h;
    EXPECT_EQ(again.payload, Value(Dictionary{{"m", int64_t(1)}}));
    second->sendAckForMessageWithContext(again.context);
    auto r = sending.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(printed(r.out).at(0)["ok"], Value(true));
}

TEST_F(HOPMessageTest, OnlyServicesTheEntitlementListsOpen) {
    EXPECT_TRUE(HOPService::initWithService(kService));
    EXPECT_FALSE(HOPService::initWithService("com.velbin.test.unlisted"));
    EXPECT_FALSE(HOPService::initWithService(""));
}

// hopd started with --tcp serves the phone on loopback TCP instead of the link socket.
class HOPTcpTest : public HOPMessageTest {
protected:
    std::vector<std::string> hopdArguments() const override { return {"--tcp", port_}; }

    static std::string freePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        ::close(fd);
        return std::to_string(ntohs(a.sin_port));
    }

    std::string port_ = freePort();
};

TEST_F(HOPTcpTest, ThePhoneReachesHopdOverLoopbackTcp) {
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return device_.pairPhone({"--tcp", port_, "--id", kPhoneA}).exitCode == 0; },
        std::chrono::seconds(20)));
    EXPECT_FALSE(std::filesystem::exists(DevicePath(kHOPLinkSocketPath)));
    auto s = open();
    ASSERT_TRUE(s);
    auto r = phone({"--tcp", port_, "send", "--id", kPhoneA, "--service", kService, "--message",
                    "over=tcp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto heard = log_->waitKind("message");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->payload, Value(Dictionary{{"over", "tcp"}}));
}

// On loopback TCP any local process can reach the link: connections that say nothing cost a
// bounded number of threads and are closed in time, and the phone then gets through.
TEST_F(HOPTcpTest, ConnectionsThatSayNothingAreBoundedAndClosedInTime) {
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return device_.pairPhone({"--tcp", port_, "--id", kPhoneA}).exitCode == 0; },
        std::chrono::seconds(20)));
    const pid_t pid = device_.servicePid(kHOPServiceLabel);
    const int before = testsupport::threadCount(pid);
    std::vector<int> silent;
    for (int i = 0; i < 64; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(std::stoi(port_)));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        silent.push_back(fd);
    }
    const int during = testsupport::threadCount(pid);
    EXPECT_LE(during, before + int(kHOPMaxLinkConnections));
    auto s = open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return phone({"--tcp", port_, "send", "--id", kPhoneA, "--service", kService, "--message",
                      "through=yes"}).exitCode == 0;
    }, std::chrono::seconds(20)));
    EXPECT_NE(device_.serviceLog(kHOPServiceLabel).find("said nothing in time"), std::string::npos);
    for (int fd : silent)
        ::close(fd);
    std::printf("[ hopd threads ] %d before 64 silent link connections, %d with them\n", before, during);
}

// hopd ends and comes back: the client, interrupted, opens its service again (retrying while
// hopd is away) and hears the phone as before.
TEST_F(HOPMessageTest, AClientOpensItsServiceAgainOnARestartedHopd) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const pid_t first = device_.servicePid(kHOPServiceLabel);
    auto control = device_.control();
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control->stop(kHOPServiceLabel).ok());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        pid_t now = device_.servicePid(kHOPServiceLabel);
        return now != 0 && now != first;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitForHopd());
    // Until the client is back, hopd answers that nobody listens.
    auto delivered = [&](const std::string& tag) {
        testsupport::Device::RunResult r;
        bool ok = testsupport::waitUntil([&] {
            r = phone({"send", "--id", kPhoneA, "--service", kService, "--message", "after=" + tag});
            return r.exitCode == 0;
        }, std::chrono::seconds(30));
        EXPECT_TRUE(ok) << tag << ": " << r.err << r.out;
        return ok;
    };
    ASSERT_TRUE(delivered("restart"));
    // A reboot takes the service's socket away for a while: the first attempts to open the
    // service again fail, and later ones find hopd back.
    ASSERT_TRUE(device_.reboot().ok());
    ASSERT_TRUE(waitForHopd());
    ASSERT_TRUE(delivered("reboot"));
    EXPECT_TRUE(log_->waitFor([](const std::vector<Heard>& all) {
        return std::count_if(all.begin(), all.end(), [](const Heard& h) { return h.kind == "message"; }) == 2;
    }));
}

// Answers the phone's message with a file from the callback itself: the send, and a cancel of
// a send that does not exist, each wait for hopd's answer there.
class AnswersWithAFile : public HOPServiceDelegate {
public:
    struct Outcome {
        bool sent = false;
        bool cancelled = true;
        std::string identifier;
    };
    explicit AnswersWithAFile(std::string file) : file_(std::move(file)) {}
    void incomingMessage(HOPService& s, const std::string&, const Dictionary&, const std::string&,
                         const HOPMessageContext&) override {
        Outcome o;
        Error error;
        o.sent = s.sendResourceAtURL(file_, Dictionary{{"name", "answer.bin"}}, kDefault, 100, {},
                                     &o.identifier, &error);
        o.cancelled = s.cancelIdentifier("no such send", &error);
        answered.set_value(o);
    }
    std::promise<Outcome> answered;

private:
    std::string file_;
};

// A lone delegate is called where the message came in while its queue is idle; what it asks
// hopd there must still get its answer, not wait for the very queue it holds.
TEST_F(HOPMessageTest, ADelegateGetsHopdsAnswersToWhatItAsksFromItsCallback) {
    pair(kPhoneA);
    auto s = HOPService::initWithService(kService);
    ASSERT_TRUE(s);
    testsupport::TempDir files("hop-answer");
    const std::string file = files.file("answer.bin");
    { std::ofstream(file) << "the answer"; }
    auto answerer = std::make_shared<AnswersWithAFile>(file);
    auto answered = answerer->answered.get_future();
    s->addDelegate(answerer, dispatch::Queue::serial("hoptest.answerer"));

    auto r = phone({"send", "--id", kPhoneA, "--service", kService, "--message", "q=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the delegate's calls never got their answers";
    const auto outcome = answered.get();
    EXPECT_TRUE(outcome.sent);
    EXPECT_FALSE(outcome.cancelled);
    auto got = phone({"expect", "--id", kPhoneA, "--save-dir", files.file("phone")});
    ASSERT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(printed(got.out).at(0)["identifier"], Value(outcome.identifier));
}

// A lone delegate whose queue is busy when hopd's news comes gets it once that queue is free,
// and the connection does not wait for the queue meanwhile: what hopd says after it still
// reaches the service. Here the phone takes a message and leaves while the queue is held: the
// send's result goes to the delegate, and the phone's leaving after it must still show.
TEST_F(HOPMessageTest, ABusyDelegateQueueDoesNotHoldTheConnection) {
    pair(kPhoneA);
    auto s = HOPService::initWithService(kService);
    ASSERT_TRUE(s);
    auto recorder = std::make_shared<Recorder>(log_);
    auto queue = dispatch::Queue::serial("hoptest.busy");
    s->addDelegate(recorder, queue);
    auto phoneSide = phoneLater({"expect", "--id", kPhoneA});
    auto connected = [&] {
        auto d = s->deviceForFromID(HOPDefaultPairedDevice);
        return d && d->isConnected;
    };
    ASSERT_TRUE(testsupport::waitUntil(connected));
    bool left = false;
    std::string id;
    {
        struct Hold {
            std::promise<void> release;
            ~Hold() { release.set_value(); }
        } hold;
        queue->async([released = hold.release.get_future().share()] {
            released.wait_for(std::chrono::seconds(60));
        });
        id = send(*s, Dictionary{{"q", 1}});
        left = testsupport::waitUntil([&] { return !connected(); });
    }
    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(left)
        << "the phone's leaving never reached the service while its delegate's queue was busy";
    auto sent = log_->waitKind("sent", id);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->ok);
}

} // namespace
} // namespace hoptest

namespace hoptest {
namespace {

// The daemon that serves a service may not run yet: hopd refuses the phone's message and
// raises the service's launch event, so the service manager can start it.
TEST_F(HOPMessageTest, AMessageToAServiceNobodyOpensRaisesItsLaunchEvent) {
    pair(kPhoneA);
    auto raised = std::make_shared<std::atomic<int>>(0);
    int token = 0;
    ASSERT_EQ(notify_register_dispatch(HOPLaunchNotification("com.velbin.test.unopened").c_str(), &token,
                                       platform::dispatch::Queue::serial("hoptest.launch"),
                                       [raised](int) { ++*raised; }),
              0u);
    auto r = phone({"send", "--id", kPhoneA, "--service", "com.velbin.test.unopened", "--message", "k=v"});
    EXPECT_EQ(r.exitCode, 2) << "refused: " << r.out;
    EXPECT_EQ(printed(r.out).at(0)["code"], Value(int64_t(kHOPErrorNotDelivered)));
    EXPECT_TRUE(testsupport::waitUntil([&] { return *raised == 1; }));
    notify_cancel(token);
}

} // namespace
} // namespace hoptest
