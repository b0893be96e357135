/*
 * Teaches the tube layer to carry the framework's objects as Data values holding keyed archives.
 * The ValueCoding specializations at the end hook each type to a shared coding, so endpoints can
 * name the types directly. A specialization has to be visible before an endpoint uses its type, so
 * code that declares endpoints includes this header first.
 */
#pragma once

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/tetherlink/TQMessageRequest.h"
#include "platform/tetherlink/TQMessageResponse.h"
#include "platform/tetherlink/TQSessionFileTransfer.h"
#include "platform/tetherlink/TQSessionState.h"
#include "platform/tetherlink/TQSessionUserInfoTransfer.h"
#include "platform/tube/ValueCoding.h"

#include <array>
#include <memory>
#include <optional>

namespace platform::tetherlink {

// What sendMessage carries: a request or a reply (exactly one of them set when it decoded).
struct TQMessage {
    std::shared_ptr<TQMessageRequest> request;
    std::shared_ptr<TQMessageResponse> response;
};

// The framework's objects travel between app and daemon as their keyed archives. An archive
// that does not decode as the declared class gives a null object, which the receiving side
// refuses.
template <class T> struct TQArchivedCoding {
    static constexpr tube::Param param{tube::ArgType::Data};
    static std::shared_ptr<T> decode(const Value& v) {
        auto object = archiver::JXKeyedUnarchiver::unarchivedObjectOfClass<T>(v.asData());
        // The unarchiver's failure is folded into a null pointer, so the reason for it is lost
        // here.
        return object ? *object : nullptr;
    }
    // Stricter than decode: a value of another type and an archive that fails to decode both read
    // as none, so a caller never gets a present but null object.
    static std::optional<std::shared_ptr<T>> read(const Value& v) {
        if (!v.isData())
            return std::nullopt;
        auto object = decode(v);
        return object ? std::optional(object) : std::nullopt;
    }
    // A null object and a failed archiving both become empty Data, so the value still has the
    // declared wire type and the sender sees no error.
    static Value encode(const std::shared_ptr<T>& object) {
        if (!object)
            return Value(Data{});
        auto data = archiver::JXKeyedArchiver::archivedDataWithRootObject(object);
        return Value(data ? std::move(*data) : Data{});
    }
};

struct TQMessageCoding {
    static constexpr tube::Param param{tube::ArgType::Data};
    static TQMessage decode(const Value& v) {
        // The archive's root class alone tells a request from a reply, as no separate tag is sent.
        // A third kind of message would have to be added to this list.
        static constexpr std::array<archiver::JXClass, 2> kClasses{
            archiver::jxClass<TQMessageRequest>(), archiver::jxClass<TQMessageResponse>()};
        auto root = archiver::JXKeyedUnarchiver::unarchivedObjectOfClasses(kClasses, v.asData());
        if (!root)
            return {};
        return {root->objectAs<TQMessageRequest>(), root->objectAs<TQMessageResponse>()};
    }
    static std::optional<TQMessage> read(const Value& v) {
        if (!v.isData())
            return std::nullopt;
        auto message = decode(v);
        return message.request || message.response ? std::optional(message) : std::nullopt;
    }
    // The request wins if both are set. With neither set, the null response is encoded as empty
    // Data.
    static Value encode(const TQMessage& message) {
        if (message.request)
            return TQArchivedCoding<TQMessageRequest>::encode(message.request);
        return TQArchivedCoding<TQMessageResponse>::encode(message.response);
    }
};

} // namespace platform::tetherlink

namespace platform::tube {

template <>
struct ValueCoding<std::shared_ptr<tetherlink::TQMessageRequest>>
    : tetherlink::TQArchivedCoding<tetherlink::TQMessageRequest> {};
template <>
struct ValueCoding<std::shared_ptr<tetherlink::TQMessageResponse>>
    : tetherlink::TQArchivedCoding<tetherlink::TQMessageResponse> {};
template <>
struct ValueCoding<std::shared_ptr<tetherlink::TQSessionState>>
    : tetherlink::TQArchivedCoding<tetherlink::TQSessionState> {};
template <>
struct ValueCoding<std::shared_ptr<tetherlink::TQSessionFileTransfer>>
    : tetherlink::TQArchivedCoding<tetherlink::TQSessionFileTransfer> {};
template <>
struct ValueCoding<std::shared_ptr<tetherlink::TQSessionUserInfoTransfer>>
    : tetherlink::TQArchivedCoding<tetherlink::TQSessionUserInfoTransfer> {};
template <> struct ValueCoding<tetherlink::TQMessage> : tetherlink::TQMessageCoding {};

} // namespace platform::tube
