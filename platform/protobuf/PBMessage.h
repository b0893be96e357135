#pragma once

#include <memory>
#include <span>

#include "platform/protobuf/PBCodable.h"
#include "platform/protobuf/PBLayout.h"

namespace platform::protobuf {

// What a message class derives from: class Foo : public PBMessage<Foo>. Foo provides
//     static std::span<const PBField> fieldTable();
// returning its rows (one constexpr array, increasing field number), and may declare
//     static constexpr PBReadFailure kReadFailure = PBReadFailure::ClearMessage;
// to be left empty by a failed read instead of keeping what was read.
template <class M, class Base = PBCodable> class PBMessage : public Base {
public:
    // A message read from the bytes, or null when they do not read without error.
    static std::shared_ptr<M> initWithData(std::span<const uint8_t> bytes) {
        auto message = std::make_shared<M>();
        PBDataReader reader(bytes);
        if (!message->readFrom(reader))
            return nullptr;
        return message;
    }

    static constexpr PBReadFailure readFailureRule() {
        if constexpr (requires { M::kReadFailure; })
            return M::kReadFailure;
        else
            return PBReadFailure::KeepPartial;
    }

    // The class's table over its storage, located in a message made for that alone.
    static const PBLayout& classLayout() {
        static const PBLayout layout = [] {
            const M probe;
            if constexpr (PBKeepsHasBits<M>)
                return PBLayout(M::fieldTable(), probe, probe.hasBitWords());
            else
                return PBLayout(M::fieldTable(), probe);
        }();
        return layout;
    }

    std::shared_ptr<M> copy() const {
        auto other = std::make_shared<M>();
        for (const PBField& f : M::fieldTable())
            f.ops->deepCopy(*this, *other);
        return other;
    }

    std::span<const PBField> fields() const final { return M::fieldTable(); }
    const PBLayout& layout() const final { return classLayout(); }
    PBReadFailure readFailure() const final { return readFailureRule(); }
    std::shared_ptr<PBCodable> copyWithZone() const final { return copy(); }
};

} // namespace platform::protobuf
