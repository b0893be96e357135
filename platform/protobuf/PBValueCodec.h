#pragma once

#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBDataWriter.h"
#include "platform/protobuf/PBReverseEncoder.h"
#include "platform/protobuf/PBStorage.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform::protobuf {

class PBLayout;

// What a message does when its read fails. Either way the read reports false.
enum class PBReadFailure : uint8_t {
    KeepPartial,  // fields read before the failure stay, with the nested message being read
    ClearMessage, // the message is left with no field present
};

// Reads the fields of a message from the reader until its bound, an end-group key or an
// error; true when the reader's error flag is clear at the end.
bool PBReadFields(PBCodable& message, const PBLayout& layout, PBDataReader& reader,
                  PBReadFailure failure);

template <class N> bool PBReadNested(N& nested, PBDataReader& reader) {
    PBDataReaderMark mark;
    if (!PBReaderPlaceMark(reader, &mark))
        return false;
    const bool ok = PBReadFields(nested, N::classLayout(), reader, N::readFailureRule());
    PBReaderRecallMark(reader, &mark);
    return ok;
}

// Encoding reaches a nested message's fields in one sweep that tests every has-flag; asking
// for all of its storage at once lets those loads overlap instead of each waiting in turn.
// With has-bits only the fields set are read, found from the bits at the message's start:
// the two lines there (a message starts anywhere in its first line) hold the bits and the
// first fields; the rest of its storage would only take the bandwidth the other loads need.
template <class N> void PBPrefetch(const N* message) {
    if constexpr (PBKeepsHasBits<N>) {
        __builtin_prefetch(message);
        __builtin_prefetch(reinterpret_cast<const char*>(message) + 64);
        return;
    }
    for (size_t offset = 0; offset < sizeof(N); offset += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(message) + offset);
}

// The wire type a declared type is written with.
constexpr uint8_t PBWireTypeOf(PBFieldType type) {
    switch (type) {
    case PBFieldType::Double: return PBWireTypeFixed64;
    case PBFieldType::Fixed32:
    case PBFieldType::Float: return PBWireTypeFixed32;
    case PBFieldType::String:
    case PBFieldType::Bytes:
    case PBFieldType::Message:
    case PBFieldType::RepeatedString:
    case PBFieldType::RepeatedMessage: return PBWireTypeLengthDelimited;
    default: return PBWireTypeVarint;
    }
}

// One field's value of the declared type in its storage T: its presence, its read, its size
// and its write (key included), the last two for a present value only.
template <PBFieldType Type, class T> struct PBValueCodec {
    // A scalar kept behind a has-bit is a bare value, present whenever its bit says so.
    static constexpr bool kBareScalar = PBIsScalar(Type) && std::is_arithmetic_v<T>;

    static auto& valueOf(T& v) {
        if constexpr (kBareScalar)
            return v;
        else
            return v.value;
    }
    static const auto& valueOf(const T& v) {
        if constexpr (kBareScalar)
            return v;
        else
            return v.value;
    }

    static bool present(const T& v) {
        if constexpr (kBareScalar)
            return true;
        else if constexpr (PBIsScalar(Type))
            return v.has;
        else
            return bool(v);
    }

    // The declared type decides, whatever wire type the key carried; a scalar's has-flag is
    // set before its value is read, so a value cut short still counts as present. A list
    // reads the whole run of values under its key (see PBReaderCountRun), as one value each.
    static bool read(T& v, PBDataReader& r, uint64_t key) {
        if constexpr (PBIsScalar(Type)) {
            if constexpr (!kBareScalar)
                v.has = true;
            auto& value = valueOf(v);
            using V = std::remove_reference_t<decltype(value)>;
            if constexpr (Type == PBFieldType::Double)
                value = std::bit_cast<double>(r.readFixed64());
            else if constexpr (Type == PBFieldType::Float)
                value = std::bit_cast<float>(r.readFixed32());
            else if constexpr (Type == PBFieldType::Fixed32)
                value = r.readFixed32();
            else if constexpr (Type == PBFieldType::Bool)
                value = r.readVarint() != 0 && !r.hasError();
            else
                value = V(r.readVarint());
        } else if constexpr (Type == PBFieldType::String) {
            if (const auto s = PBReaderReadStringView(r))
                assign(v, *s);
            else
                v.reset();
        } else if constexpr (Type == PBFieldType::Bytes) {
            if (const auto d = PBReaderReadDataView(r))
                assign(v, *d);
            else
                v.reset();
        } else if constexpr (Type == PBFieldType::RepeatedString) {
            const size_t run = PBReaderCountRun(r, key);
            for (size_t i = 0; i < run && !r.hasError(); ++i) {
                if (i)
                    r.readVarint();
                if (const auto s = PBReaderReadStringView(r)) {
                    if (!v)
                        v.emplace().reserve(run - i);
                    v->emplace_back(*s);
                }
            }
        } else if constexpr (Type == PBFieldType::Message) {
            // A later occurrence replaces the earlier message instead of merging into it.
            using N = typename PBElement<T>::Type;
            v = std::make_shared<N>();
            return PBReadNested(*v, r);
        } else {
            return readMessageRun(v, r, key);
        }
        return true;
    }

    // A string or bytes read over the one held keeps its buffer.
    template <class View> static void assign(T& v, const View& view) {
        if (v)
            v->assign(view.begin(), view.end());
        else
            v.emplace(view.begin(), view.end());
    }

    // The messages of a run are made a block at a time: each element's pointer shares its
    // block's ownership, which goes when the last of them does. A block is bounded, so that a
    // run whose first message fails to read has not made many.
    static constexpr size_t kMessagesPerBlock = 32;

    static bool readMessageRun(T& v, PBDataReader& r, uint64_t key) {
        using N = typename PBElement<T>::Type;
        const size_t run = PBReaderCountRun(r, key);
        auto& list = v ? *v : v.emplace();
        if (list.capacity() - list.size() < run)
            list.reserve(std::max(list.size() + run, 2 * list.capacity()));
        for (size_t i = 0; i < run;) {
            const size_t count = std::min(run - i, kMessagesPerBlock);
            const std::shared_ptr<N[]> block = std::make_shared<N[]>(count);
            for (size_t k = 0; k < count; ++k, ++i) {
                if (i)
                    r.readVarint();
                list.emplace_back(block, &block[k]);
                if (!PBReadNested(block[k], r))
                    return false;
            }
        }
        return true;
    }

    static size_t size(const T& v, size_t keySize) {
        if constexpr (Type == PBFieldType::Bool) {
            return keySize + 1;
        } else if constexpr (Type == PBFieldType::Int32 || Type == PBFieldType::Int64) {
            return keySize + PBVarintSize(uint64_t(int64_t(valueOf(v))));
        } else if constexpr (Type == PBFieldType::Uint32 || Type == PBFieldType::Uint64) {
            return keySize + PBVarintSize(valueOf(v));
        } else if constexpr (Type == PBFieldType::Double) {
            return keySize + 8;
        } else if constexpr (Type == PBFieldType::Fixed32 || Type == PBFieldType::Float) {
            return keySize + 4;
        } else if constexpr (Type == PBFieldType::String || Type == PBFieldType::Bytes) {
            return keySize + PBLengthDelimitedSize(v->size());
        } else if constexpr (Type == PBFieldType::Message) {
            return keySize + PBLengthDelimitedSize(v->encodedSize());
        } else if constexpr (Type == PBFieldType::RepeatedString) {
            size_t total = v->size() * keySize;
            for (const auto& s : *v)
                total += PBLengthDelimitedSize(s.size());
            return total;
        } else {
            size_t total = v->size() * keySize;
            for (const auto& e : *v)
                total += PBLengthDelimitedSize(e->encodedSize());
            return total;
        }
    }

    // Asks for the storage of the messages the field holds, ahead of their writing.
    static void prefetch(const T& v) {
        if constexpr (Type == PBFieldType::Message)
            PBPrefetch(v.get());
        else if constexpr (Type == PBFieldType::RepeatedMessage)
            for (const auto& m : *v)
                PBPrefetch(m.get());
    }

    static void prepend(const T& v, PBReverseEncoder& e, uint32_t key) {
        if constexpr (Type == PBFieldType::Bool) {
            e.prependVarint(valueOf(v) ? 1 : 0);
        } else if constexpr (Type == PBFieldType::Int32 || Type == PBFieldType::Int64) {
            e.prependVarint(uint64_t(int64_t(valueOf(v))));
        } else if constexpr (Type == PBFieldType::Uint32 || Type == PBFieldType::Uint64) {
            e.prependVarint(valueOf(v));
        } else if constexpr (Type == PBFieldType::Double) {
            e.prependFixed64(std::bit_cast<uint64_t>(valueOf(v)));
        } else if constexpr (Type == PBFieldType::Float) {
            e.prependFixed32(std::bit_cast<uint32_t>(valueOf(v)));
        } else if constexpr (Type == PBFieldType::Fixed32) {
            e.prependFixed32(valueOf(v));
        } else if constexpr (Type == PBFieldType::String || Type == PBFieldType::Bytes) {
            e.prependLengthDelimited(v->data(), v->size());
        } else if constexpr (Type == PBFieldType::Message) {
            using N = typename PBElement<T>::Type;
            PBPrefetch(v.get());
            if constexpr (PBKeepsHasBits<N>)
                e.prependNestedSet(*v, N::classLayout(), key);
            else
                e.prependNestedSlots(*v, N::classLayout(), key);
            return;
        } else if constexpr (Type == PBFieldType::RepeatedString) {
            e.prependStrings(*v, key);
            return;
        } else {
            using N = typename PBElement<T>::Type;
            for (const auto& m : *v)
                PBPrefetch(m.get());
            const PBLayout& layout = N::classLayout();
            for (auto m = v->rbegin(); m != v->rend(); ++m)
                if constexpr (PBKeepsHasBits<N>)
                    e.prependNestedSet(**m, layout, key);
                else
                    e.prependNestedSlots(**m, layout, key);
            return;
        }
        e.prependVarint(key);
    }
};

} // namespace platform::protobuf
