/*
 * Exchanges typed messages with the default paired device and matches replies to the requests they
 * answer. A send hops onto one serial queue, where the bytes or file go to the service and the
 * reply handler is filed under the identifier it returns. Incoming data is unframed and incoming
 * files are set aside on that same queue; the message then goes to the filed reply handler or to
 * the one registered for its type. The queue alone guards the outstanding reply handlers, while a
 * mutex guards the registered ones and the settings. Register handlers before resume(), or early
 * messages find none.
 */
#include "calendarsync/ZULMessaging.h"

#include "calendarsync/ZULLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/tube/Transaction.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::hop::HOPMessageContext;

namespace hop = platform::hop;

static constexpr const char* kQueueName = "ZULMessaging";
// A file goes out without a frame, so its type travels in the metadata under this key.
static constexpr const char* kMsgTypeKey = "msgType";
// Counted from when the service has assigned an identifier, so time spent waiting for resume()
// does not use it up.
static constexpr std::chrono::seconds kReplyLifetime{600};
static constexpr double kSendTimeoutSeconds = 300.0;
static constexpr size_t kLengthBytes = 4;
// Where incoming files are kept while their handler runs, under the device root.
static constexpr const char* kIncomingFileTemplate = "/tmp/verifier_data.XXXXXX";

static const platform::log::Logger& fallbackLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.zul", "messaging");
    return *logger;
}

// Least significant byte first, whatever the host's byte order: 300 is 0x12C and becomes 2C 01 00
// 00.
static void appendLength(Data& out, uint32_t length) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(length >> shift));
}

static uint32_t readLength(const Data& data, size_t at) {
    uint32_t length = 0;
    for (size_t i = 0; i < kLengthBytes; ++i)
        length |= uint32_t(data[at + i]) << (8 * i);
    return length;
}

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
static bool isUtf8(const uint8_t* bytes, size_t size) {
    // Smallest code point that needs 0, 1, 2 or 3 continuation bytes. A lower result is an
    // overlong form: C0 80 decodes to 0, under 0x80, and is refused.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < size;) {
        const uint8_t lead = bytes[i];
        size_t extra;
        if (lead < 0x80)
            extra = 0;
        else if ((lead >> 5) == 0x6)
            extra = 1;
        else if ((lead >> 4) == 0xE)
            extra = 2;
        else if ((lead >> 3) == 0x1E)
            extra = 3;
        else
            return false;
        // i is below size here, so the subtraction cannot wrap; a sequence cut off by the end is
        // refused before its bytes are read.
        if (extra > size - i - 1)
            return false;
        // The mask leaves the payload bits of a multi-byte lead: 0x1F, 0x0F or 0x07 for one, two
        // or three continuation bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
        uint32_t cp = extra == 0 ? lead : lead & (0x7Fu >> (extra + 1));
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Names the kept file after the incoming one. A path ending in a slash has an empty last part, and
// "." or ".." would name an existing directory, so these become "resource".
static std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return "resource";
    return name;
}

// Fails when the target already exists or the last component of either path is a symbolic link. A
// failed copy can leave a partial target, which the caller removes.
static bool copyFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = out >= 0;
    char buffer[1 << 16];
    while (ok) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t at = 0; ok && at < n;) {
            ssize_t w = ::write(out, buffer + at, size_t(n - at));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            at += w > 0 ? w : 0;
        }
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts towards success.
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    return ok;
}

namespace {

// A received file kept in a private directory of its own while its handler runs.
struct KeptFile {
    std::string directory;
    std::string path;
    // The file goes first because rmdir() removes empty directories only. Errors are ignored, so a
    // handler may have moved the file away.
    void remove() const {
        ::unlink(path.c_str());
        ::rmdir(directory.c_str());
    }
};

} // namespace

// Links the spooled file into a new private directory, or copies it there when the two are
// on different file systems. The spooled original is ours and goes once it is kept.
static std::optional<KeptFile> keepIncomingFile(const std::string& spooled, std::string& why) {
    struct stat st{};
    // lstat() examines the link itself, so a symbolic link is refused even when it leads to a
    // regular file.
    if (::lstat(spooled.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    std::string pattern = platform::DevicePath(kIncomingFileTemplate);
    // mkdtemp() overwrites the X's in this buffer with the name it chose, so pattern holds the
    // real directory path afterwards.
    if (!::mkdtemp(pattern.data())) {
        why = std::string("no directory: ") + std::strerror(errno);
        return std::nullopt;
    }
    KeptFile kept{pattern, pattern + "/" + lastComponent(spooled)};
    // A hard link moves no bytes and keeps the content alive once the spooled name is unlinked
    // below. EXDEV, meaning two file systems, is the one error that leads to a copy.
    bool ok = ::link(spooled.c_str(), kept.path.c_str()) == 0;
    if (!ok && errno == EXDEV)
        ok = copyFile(spooled, kept.path);
    if (!ok) {
        why = std::string("cannot link or copy: ") + std::strerror(errno);
        kept.remove();
        return std::nullopt;
    }
    ::unlink(spooled.c_str());
    return kept;
}

static Dictionary initialOptions() {
    return Dictionary{{hop::HOPSendMessageOptionTimeoutKey, kSendTimeoutSeconds},
                      {hop::HOPSendMessageOptionEncryptPayloadKey, true},
                      {hop::HOPSendMessageOptionBypassTandraKey, false}};
}

std::shared_ptr<ZULMessaging>
ZULMessaging::initWithHOPServiceName(const std::string& serviceName,
                                     std::shared_ptr<ZULLogFacility> logging) {
    return initWithHOPService(hop::HOPService::initWithService(serviceName), std::move(logging));
}

std::shared_ptr<ZULMessaging> ZULMessaging::initWithHOPServiceName(const std::string& serviceName) {
    return initWithHOPServiceName(serviceName, nullptr);
}

std::shared_ptr<ZULMessaging>
ZULMessaging::initWithHOPService(std::shared_ptr<hop::HOPService> service,
                                 std::shared_ptr<ZULLogFacility> logging) {
    auto messaging =
        std::shared_ptr<ZULMessaging>(new ZULMessaging(std::move(service), std::move(logging)));
    // Done here and not in the constructor because the service is given a shared_ptr, which exists
    // only after construction. Passing _q brings the delegate calls onto the queue that guards
    // _outstanding.
    if (messaging->_service)
        messaging->_service->addDelegate(messaging, messaging->_q);
    return messaging;
}

ZULMessaging::ZULMessaging(std::shared_ptr<hop::HOPService> service,
                           std::shared_ptr<ZULLogFacility> logging)
    : _q(platform::dispatch::Queue::serial(kQueueName,
                                           platform::dispatch::QueueOptions{nullptr,
                                                                            platform::dispatch::QoS::Default,
                                                                            true})),
      _service(std::move(service)),
      _logFacility(std::move(logging)) {
    settings_.hopOptions = initialOptions();
}

const platform::log::Logger& ZULMessaging::log() const {
    return _logFacility ? _logFacility->ulog_facility() : fallbackLog();
}

void ZULMessaging::registerMessageType(const std::string& type, Handler handler) {
    std::lock_guard lock(mutex_);
    _handlers[type] = std::move(handler);
}

void ZULMessaging::resume() {
    {
        std::lock_guard lock(mutex_);
        if (!_suspended)
            return;
        _suspended = false;
    }
    _q->resume();
}

void ZULMessaging::setPriority(uint32_t priority) {
    std::lock_guard lock(mutex_);
    settings_.priority = priority == 100 || priority == 300 ? int32_t(priority) : 200;
}

int32_t ZULMessaging::priority() const {
    std::lock_guard lock(mutex_);
    return settings_.priority;
}

void ZULMessaging::setCloudFallback(bool cloudFallback) {
    std::lock_guard lock(mutex_);
    settings_.cloudFallback = cloudFallback;
}

Dictionary ZULMessaging::hopOptions() const {
    std::lock_guard lock(mutex_);
    return settings_.hopOptions;
}

// Replaces the whole set, so the initial timeout and encryption entries are lost unless the new
// options carry them.
void ZULMessaging::setHopOptions(Dictionary options) {
    std::lock_guard lock(mutex_);
    settings_.hopOptions = std::move(options);
}

ZULMessaging::Settings ZULMessaging::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Type "ab" with three content bytes gives 02 00 00 00, 61 62, 03 00 00 00 and the content, 13
// bytes in all. A missing type is written like an empty one, so the receiver cannot tell them
// apart.
Data ZULMessaging::_makeWireMessageType(const std::optional<std::string>& type,
                                        const Data& content) {
    const std::string typeText = type.value_or("");
    Data out;
    out.reserve(2 * kLengthBytes + typeText.size() + content.size());
    appendLength(out, uint32_t(typeText.size()));
    out.insert(out.end(), typeText.begin(), typeText.end());
    appendLength(out, uint32_t(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::shared_ptr<ZULMessage> ZULMessaging::_makeMessageFromWireData(const Data& data) {
    if (data.size() < kLengthBytes)
        return nullptr;
    const uint64_t typeLength = readLength(data, 0);
    // Held in 64 bits so that a type length near 2^32 cannot wrap the sum to a small offset. A
    // type of 2 bytes puts the content at 4 + 2 + 4 = 10.
    const uint64_t contentAt = kLengthBytes + typeLength + kLengthBytes;
    if (data.size() < contentAt)
        return nullptr;
    const uint8_t* typeBytes = data.data() + kLengthBytes;
    if (!isUtf8(typeBytes, size_t(typeLength)))
        return nullptr;
    const uint64_t contentLength = readLength(data, size_t(kLengthBytes + typeLength));
    // The size is at least contentAt by now, so the subtraction cannot wrap. In a frame of 13
    // bytes with content at 10, a content length up to 3 passes; bytes after the stated content
    // are ignored.
    if (data.size() - contentAt < contentLength)
        return nullptr;
    auto content = data.begin() + std::ptrdiff_t(contentAt);
    auto message = ZULMessage::initWithData(Data(content, content + std::ptrdiff_t(contentLength)));
    message->setMsgType(std::string(reinterpret_cast<const char*>(typeBytes), size_t(typeLength)));
    return message;
}

void ZULMessaging::sendMessage(std::shared_ptr<ZULMessage> message, Handler responseHandler,
                               Completion completion) {
    send(std::move(message), false, std::nullopt, std::move(responseHandler),
         std::move(completion));
}

void ZULMessaging::reply(std::shared_ptr<ZULMessage> reply, std::shared_ptr<ZULMessage> to,
                         Completion completion) {
    send(std::move(reply), true, to ? to->responseIdentifier() : std::nullopt, nullptr,
         std::move(completion));
}

// The block holds self, so the object outlives sends still waiting on the queue. completion runs
// on _q and gets an error or an identifier, not both.
void ZULMessaging::send(std::shared_ptr<ZULMessage> message, bool isReply,
                        std::optional<std::string> responseIdentifier, Handler responseHandler,
                        Completion completion) {
    auto transaction = platform::tube::Transaction::begin("");
    auto self = shared_from_this();
    _q->async([self, message, isReply, responseIdentifier, responseHandler, completion,
               transaction] {
        Error error;
        auto identifier = self->rawSend(*message, responseIdentifier, error);
        std::optional<Error> failure;
        if (!identifier)
            failure = error;
        // Filed in the same block as the send. Incoming replies are dispatched on this serial
        // queue too, so even an immediate one finds its handler in place.
        if (identifier && responseHandler)
            self->keepReplyHandler(*identifier, responseHandler);
        if (!identifier && !isReply)
            self->log().error("No identifier returned. Error: %{public}@", error);
        if (completion)
            completion(failure, identifier);
        transaction->end();
    });
}

void ZULMessaging::keepReplyHandler(const std::string& identifier, Handler handler) {
    _outstanding[identifier] = std::move(handler);
    // The weak reference keeps the timer from prolonging the object's life by ten minutes. If the
    // reply has already come, the erase finds nothing.
    std::weak_ptr<ZULMessaging> weak = weak_from_this();
    // A reply that has not come by then is dropped with its handler, which never runs.
    _q->after(kReplyLifetime, [weak, identifier] {
        if (auto self = weak.lock())
            self->_outstanding.erase(identifier);
    });
}

std::optional<std::string>
ZULMessaging::rawSend(const ZULMessage& message,
                      const std::optional<std::string>& responseIdentifier, Error& error) {
    // Bytes win when a message has both data and a path, and data that is set but empty still
    // counts as bytes. With neither set, an empty path is passed on.
    if (message.data())
        return _rawSendData(*message.data(), message.msgType(), responseIdentifier, error);
    return _rawSendFile(message.path().value_or(""), message.msgType(), responseIdentifier, error);
}

// Runs when the send leaves the queue, so settings changed while it waited still apply. Without a
// response identifier the service is told to expect an answer, even if the caller gave no handler.
// The cloud setting is written last and overrides an entry of that key in the hop options.
Dictionary ZULMessaging::sendOptions(const std::optional<std::string>& responseIdentifier) const {
    Settings now = settings();
    Dictionary options = now.hopOptions;
    if (responseIdentifier)
        options[hop::HOPSendMessageOptionPeerResponseIdentifierKey] = *responseIdentifier;
    else
        options[hop::HOPSendMessageOptionExpectsPeerResponseKey] = true;
    options[hop::HOPSendMessageOptionAllowCloudDeliveryKey] = now.cloudFallback;
    return options;
}

static Error serviceUnavailable() {
    return Error::withDescription(hop::HOPErrorDomain, hop::kHOPErrorServiceUnavailable,
                                  "the messaging service cannot be reached");
}

std::optional<std::string>
ZULMessaging::_rawSendData(const Data& content, const std::optional<std::string>& type,
                           const std::optional<std::string>& responseIdentifier, Error& error) {
    std::string identifier;
    bool sent = false;
    if (_service)
        sent = _service->sendData(_makeWireMessageType(type, content), {hop::HOPDefaultPairedDevice},
                                  priority(), sendOptions(responseIdentifier), &identifier, &error);
    else
        error = serviceUnavailable();
    if (!sent) {
        log().error("_rawSendData has an error: %{public}@", error);
        return std::nullopt;
    }
    log().notice("_rawSendData assigned HOP identifier: %@", identifier);
    return identifier;
}

std::optional<std::string>
ZULMessaging::_rawSendFile(const std::string& path, const std::optional<std::string>& type,
                           const std::optional<std::string>& responseIdentifier, Error& error) {
    std::string identifier;
    bool sent = false;
    const Dictionary metadata{{kMsgTypeKey, type.value_or("")}};
    if (_service)
        sent = _service->sendResourceAtURL(path, metadata, {hop::HOPDefaultPairedDevice},
                                           priority(), sendOptions(responseIdentifier),
                                           &identifier, &error);
    else
        error = serviceUnavailable();
    if (!sent) {
        log().error("_rawSendFile has an error: %{public}@", error);
        return std::nullopt;
    }
    log().notice("_rawSendFile assigned HOP identifier: %@", identifier);
    return identifier;
}

void ZULMessaging::incomingData(hop::HOPService&, const std::string&, const Data& data,
                                const std::string&, const HOPMessageContext& context) {
    receiveData(data, context);
}

void ZULMessaging::incomingResourceAtURL(hop::HOPService&, const std::string&,
                                         const std::string& url, const Dictionary& metadata,
                                         const std::string&, const HOPMessageContext& context) {
    receiveResource(url, metadata, context);
}

// Logs the outcome and nothing more: a failure reported here neither reaches the sender's
// completion nor removes the reply handler.
void ZULMessaging::didSendWithSuccess(hop::HOPService&, const std::string&,
                                      const std::string& identifier, bool success,
                                      const std::optional<Error>& error) {
    log().notice("didSend:%c HOP id: %{public}@, error: %{public}@", success ? 'Y' : 'N',
                 identifier, error);
}

void ZULMessaging::receiveData(const Data& data, const HOPMessageContext& context) {
    // dispatchIncoming() uses _outstanding without a lock, so running off the queue would race
    // with sends and expiry timers.
    platform::dispatch::assertOnQueue(_q);
    auto message = _makeMessageFromWireData(data);
    if (!message) {
        log().error("Dropping a malformed message frame of %lu bytes", data.size());
        return;
    }
    dispatchIncoming(message, context, nullptr);
}

void ZULMessaging::receiveResource(const std::string& path, const Dictionary& metadata,
                                   const HOPMessageContext& context) {
    platform::dispatch::assertOnQueue(_q);
    auto message = ZULMessage::initWithFile(path);
    // Without a string type in the metadata msgType stays unset: a request then finds no handler,
    // while a reply, matched by its identifier, is still delivered.
    if (auto type = metadata.find(kMsgTypeKey); type != metadata.end() && type->second.isString())
        message->setMsgType(type->second.asString());
    std::string why;
    auto kept = keepIncomingFile(path, why);
    if (!kept) {
        log().error("Dropping an incoming file that cannot be kept: %{public}s", why);
        return;
    }
    message->setPath(kept->path);
    // The kept file is removed once the handler returns, or at once if there is none, so a handler
    // that needs it longer has to copy or move it.
    dispatchIncoming(message, context, [kept = *kept] { kept.remove(); });
}

void ZULMessaging::dispatchIncoming(const std::shared_ptr<ZULMessage>& message,
                                    const HOPMessageContext& context,
                                    std::function<void()> afterHandler) {
    auto finish = [&] {
        if (afterHandler)
            afterHandler();
    };
    // A non-empty identifier marks a reply, which goes to its request's handler and never to one
    // registered by type.
    if (!context.incomingResponseIdentifier.empty()) {
        auto found = _outstanding.find(context.incomingResponseIdentifier);
        if (found == _outstanding.end()) {
            log().notice("Incoming reply message but no handler registered.");
            return finish();
        }
        // Taken out of the map before it runs, so a second reply to the same request finds nothing
        // and is dropped.
        Handler handler = std::move(found->second);
        _outstanding.erase(found);
        return runHandler(std::move(handler), message, std::move(afterHandler));
    }
    message->setResponseIdentifier(context.outgoingResponseIdentifier);
    Handler handler;
    if (message->msgType()) {
        std::lock_guard lock(mutex_);
        if (auto found = _handlers.find(*message->msgType()); found != _handlers.end())
            handler = found->second;
    }
    if (!handler) {
        log().notice("Can't find a handler for this message");
        return finish();
    }
    runHandler(std::move(handler), message, std::move(afterHandler));
}

// Leaving _q keeps a slow handler from delaying sends and other incoming messages. Cleanup follows
// the handler in the same block, so a kept file stays in place throughout the call.
void ZULMessaging::runHandler(Handler handler, const std::shared_ptr<ZULMessage>& message,
                              std::function<void()> afterHandler) {
    auto transaction = platform::tube::Transaction::begin("");
    platform::dispatch::globalQueue(platform::dispatch::QoS::Default)
        ->async([handler = std::move(handler), message, afterHandler = std::move(afterHandler),
                 transaction] {
            handler(message);
            if (afterHandler)
                afterHandler();
            transaction->end();
        });
}
