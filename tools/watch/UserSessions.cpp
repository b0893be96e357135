/*
 * Asks the keybag daemon two questions over tube and prints the answers in words. sessions() sets
 * the device root and calls ask(), which sends one operation after the other through call(), each
 * on its own connection, and keeps both replies together. call() turns the callback-style answer
 * into a blocking one and splits off the trailing error, so the printing functions look at a code
 * first and at values second. A transport failure ends in an Error, while an error sent by the
 * daemon travels inside the Reply.
 */
#include "tools/watch/UserSessions.h"

#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/Protocol.h"
#include "platform/tube/RemoteObjectProxy.h"
#include "tools/watch/WatchCommands.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>

namespace watch {

namespace {

// Counts for one call(), so ask() can block for about 60 seconds when both answers are slow.
constexpr auto kAnswerWait = std::chrono::seconds(30);
// Looked up by exact text in the interface, so the spelling must match an operation there, closing
// colon included.
constexpr const char* kListSelector = "listAllUserSessionIDsWithAReply:";
constexpr const char* kForegroundSelector = "foregroundUserSessionAttributesWithReply:";

using Reply = UserSessions::Reply;

// Gives nullopt, with the reason in *why, when no reply arrived at all. A reply that carries an
// error is still a Reply, with its code set.
std::optional<Reply> call(const char* selector, std::string* why) {
    auto interface = platform::tube::interfaceOf<lockvaultd::LVTUBEProtocol>();
    const platform::tube::Method* operation = interface->find(selector);
    if (!operation) {
        *why = std::string("no operation ") + selector;
        return std::nullopt;
    }
    auto connection = platform::tube::Connection::create(lockvaultd::kLVTUBEServiceName);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->setRemoteObjectInterface(interface);
    connection->resume();
    // Shared with both callbacks because they may outlive this call: after a timeout the function
    // has returned, and a late answer still needs a promise to write to.
    auto answered = std::make_shared<std::promise<std::optional<platform::Array>>>();
    auto failure = std::make_shared<std::string>();
    auto proxy = connection->remoteObjectProxyWithErrorHandler(
        [answered, failure](const platform::Error& e) {
            *failure = e.description();
            // Comes after the text is stored, since fulfilling the promise is what wakes the
            // waiting thread, which then reads *failure.
            answered->set_value(std::nullopt);
        });
    proxy->invoke(operation->selector, {},
                  [answered](const platform::Array& reply) { answered->set_value(reply); });
    auto future = answered->get_future();
    if (future.wait_for(kAnswerWait) != std::future_status::ready) {
        *why = "no answer from the keybag daemon";
        return std::nullopt;
    }
    auto raw = future.get();
    connection->cancel();
    if (!raw) {
        *why = *failure;
        return std::nullopt;
    }
    // The last value is the operation's error slot and is taken off whether or not it holds an
    // error. A reply of [[501, 502], null] becomes values [[501, 502]] with code 0; an empty reply
    // stays empty, also with code 0.
    Reply reply{*raw, 0};
    if (!reply.values.empty()) {
        if (auto error = platform::tube::errorFromValue(reply.values.back()))
            reply.code = error->code();
        reply.values.pop_back();
    }
    return reply;
}

// A property list holds no null, so a null value shows as the string "(null)".
platform::Value printable(const platform::Value& value) {
    // Containers are rebuilt element by element, because a null can sit at any depth: {a: [1,
    // null]} becomes {a: [1, "(null)"]}.
    if (value.isNull())
        return platform::Value("(null)");
    if (value.isArray()) {
        platform::Array out;
        for (const auto& element : value.asArray())
            out.push_back(printable(element));
        return platform::Value(std::move(out));
    }
    if (value.isDictionary()) {
        platform::Dictionary out;
        for (const auto& [key, element] : value.asDictionary())
            out[key] = printable(element);
        return platform::Value(std::move(out));
    }
    return value;
}

void printRaw(const Reply& reply) {
    std::fputs(UserSessions::rawText(reply).c_str(), stdout);
}

std::string uidList(const platform::Array& uids) {
    std::string text;
    for (const auto& uid : uids)
        text += (text.empty() ? "" : ", ") + uid.description();
    return text;
}

void printSessionList(const Reply& reply) {
    if (reply.code != 0) {
        std::printf("user sessions: the keybag daemon refused the list: error %s\n",
                    UserSessions::errorText(reply.code).c_str());
        return;
    }
    // The code was checked first, so an absent, mistyped or empty list here comes from a reply
    // without an error and gets the same sentence in each case.
    const platform::Value* uids = reply.values.empty() ? nullptr : &reply.values.front();
    if (!uids || !uids->isArray() || uids->asArray().empty()) {
        std::printf("no user sessions: this watch was restored single-user\n");
        return;
    }
    std::printf("user sessions: uid %s\n", uidList(uids->asArray()).c_str());
}

void printForeground(const Reply& reply) {
    if (reply.code != 0) {
        std::printf("foreground session: none: error %s: the keybag daemon has no configured "
                    "user session to put in front\n",
                    UserSessions::errorText(reply.code).c_str());
        return;
    }
    const platform::Value* attributes = reply.values.empty() ? nullptr : &reply.values.front();
    if (!attributes || !attributes->isDictionary()) {
        std::printf("foreground session: none\n");
        return;
    }
    const platform::Value* uid = attributes->find(lockvaultd::kQLVUserSessionIDKey);
    const platform::Value* name = attributes->find(lockvaultd::kQLVUserSessionShortNameKey);
    // A missing uid, or a short name that is missing or no string, prints as "?" instead of
    // dropping the line.
    std::printf("foreground session: uid %s, short name %s\n",
                uid ? uid->description().c_str() : "?",
                name && name->isString() ? name->asString().c_str() : "?");
}

} // namespace

platform::Result<UserSessions> UserSessions::ask() {
    std::string why;
    auto list = call(kListSelector, &why);
    if (!list)
        return platform::Error::withDescription("WatchErrorDomain", 1,
                                                "the session list failed: " + why);
    // Sent after the list has succeeded; a failure of either call discards both answers.
    auto foreground = call(kForegroundSelector, &why);
    if (!foreground)
        return platform::Error::withDescription("WatchErrorDomain", 1,
                                                "the foreground session failed: " + why);
    UserSessions answers;
    answers.list_ = std::move(*list);
    answers.foreground_ = std::move(*foreground);
    return answers;
}

std::string UserSessions::rawText(const Reply& reply) {
    std::string text = "raw reply: error " + std::to_string(reply.code) + "\n";
    auto xml = platform::writeXmlPropertyList(printable(platform::Value(reply.values)));
    if (xml)
        text.append(xml->begin(), xml->end());
    return text;
}

std::string UserSessions::errorText(int64_t code) {
    int number = static_cast<int>(code);
    // The name is null for a number the C library does not know: 9999 gives "9999 (unknown error,
    // Unknown error 9999)".
    const char* name = ::strerrorname_np(number);
    return std::to_string(code) + " (" + (name ? name : "unknown error") + ", " +
           std::strerror(number) + ")";
}

int sessions(const std::string& root, bool verbose) {
    platform::setDeviceRoot(root);
    auto answers = UserSessions::ask();
    if (!answers) {
        std::fprintf(stderr, "watch: %s\n", answers.error().localizedDescription().c_str());
        return 1;
    }
    // Status 0 means both replies arrived, even if one of them carries an error code.
    printSessionList(answers->list());
    if (verbose)
        printRaw(answers->list());
    printForeground(answers->foreground());
    if (verbose)
        printRaw(answers->foreground());
    return 0;
}

} // namespace watch
