#pragma once

#include "platform/protobuf/PBHasBits.h"
#include "platform/protobuf/PBMessage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

// The accessors of one field of a message, beside the storage that the message's field table
// names (name##_). Each macro leaves the class in its public section.

// An optional scalar: the setter sets the has-bit, the has-setter sets or clears it.
#define PB_SCALAR(Type, name, Name)                                                                \
public:                                                                                            \
    Type name() const {                                                                            \
        return name##_.value;                                                                      \
    }                                                                                              \
    void set##Name(Type value) {                                                                   \
        name##_ = {value, true};                                                                   \
    }                                                                                              \
    bool has##Name() const {                                                                       \
        return name##_.has;                                                                        \
    }                                                                                              \
    void setHas##Name(bool has) {                                                                  \
        name##_.has = has;                                                                         \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    platform::protobuf::PBScalar<Type> name##_;                                                      \
                                                                                                   \
public:

// A string (PBString) or bytes (PBBytes) field: present when not none.
#define PB_OBJECT(Storage, name, Name)                                                             \
public:                                                                                            \
    const Storage& name() const {                                                                  \
        return name##_;                                                                            \
    }                                                                                              \
    void set##Name(Storage value) {                                                                \
        name##_ = std::move(value);                                                                \
    }                                                                                              \
    bool has##Name() const {                                                                       \
        return name##_.has_value();                                                                \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Storage name##_;                                                                               \
                                                                                                   \
public:

#define PB_MESSAGE(Message, name, Name)                                                            \
public:                                                                                            \
    const std::shared_ptr<Message>& name() const {                                                 \
        return name##_;                                                                            \
    }                                                                                              \
    void set##Name(std::shared_ptr<Message> value) {                                               \
        name##_ = std::move(value);                                                                \
    }                                                                                              \
    bool has##Name() const {                                                                       \
        return bool(name##_);                                                                      \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    platform::protobuf::PBMessageField<Message> name##_;                                             \
                                                                                                   \
public:

// A repeated field: the list is made on the first add. The element's add and at-index
// operations carry their own name (addKey: beside keys).
#define PB_REPEATED(Storage, Value, name, Name, element, Element)                                  \
public:                                                                                            \
    const Storage& name() const {                                                                  \
        return name##_;                                                                            \
    }                                                                                              \
    void set##Name(Storage value) {                                                                \
        name##_ = std::move(value);                                                                \
    }                                                                                              \
    void clear##Name() {                                                                           \
        if (name##_)                                                                               \
            name##_->clear();                                                                      \
    }                                                                                              \
    void add##Element(Value value) {                                                               \
        if (!name##_)                                                                              \
            name##_.emplace();                                                                     \
        name##_->push_back(std::move(value));                                                      \
    }                                                                                              \
    size_t name##Count() const {                                                                   \
        return name##_ ? name##_->size() : 0;                                                      \
    }                                                                                              \
    const Value& element##AtIndex(size_t index) const {                                            \
        return name##_.value().at(index);                                                          \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Storage name##_;                                                                               \
                                                                                                   \
public:

#define PB_REPEATED_STRING(name, Name, element, Element)                                           \
    PB_REPEATED(platform::protobuf::PBRepeatedString, std::string, name, Name, element, Element)

#define PB_REPEATED_MESSAGE(Message, name, Name, element, Element)                                 \
    PB_REPEATED(platform::protobuf::PBRepeatedMessage<Message>, std::shared_ptr<Message>, name,      \
                Name, element, Element)

// The same accessors for a message whose presence lives in its has-bits (PBHasBits): each
// takes the field's number, which is its bit. A scalar's storage is its value alone.
#define PB_BIT_SCALAR(number, Type, name, Name)                                                    \
public:                                                                                            \
    Type name() const {                                                                            \
        return name##_.value;                                                                      \
    }                                                                                              \
    void set##Name(Type value) {                                                                   \
        name##_.value = value;                                                                     \
        this->setHasBit(number, true);                                                             \
    }                                                                                              \
    bool has##Name() const {                                                                       \
        return this->hasBit(number);                                                               \
    }                                                                                              \
    void setHas##Name(bool has) {                                                                  \
        this->setHasBit(number, has);                                                              \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    platform::protobuf::PBBitField<Type, number> name##_;                                          \
                                                                                                   \
public:

// The reader, the setter and the storage of a field that keeps its own presence beside its
// bit (a string, bytes, message or list): the bit is set while the storage holds a value.
#define PB_BIT_STORED(number, Storage, name, Name)                                                 \
public:                                                                                            \
    const Storage& name() const {                                                                  \
        return name##_.value;                                                                      \
    }                                                                                              \
    void set##Name(Storage value) {                                                                \
        name##_.value = std::move(value);                                                          \
        this->setHasBit(number, bool(name##_.value));                                              \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    platform::protobuf::PBBitField<Storage, number> name##_;                                       \
                                                                                                   \
public:

// A string, bytes or message field.
#define PB_BIT_OBJECT(number, Storage, name, Name)                                                 \
    PB_BIT_STORED(number, Storage, name, Name)                                                     \
    bool has##Name() const {                                                                       \
        return bool(name##_.value);                                                                \
    }

#define PB_BIT_MESSAGE(number, Message, name, Name)                                                \
    PB_BIT_OBJECT(number, platform::protobuf::PBMessageField<Message>, name, Name)

#define PB_BIT_REPEATED(number, Storage, Value, name, Name, element, Element)                      \
    PB_BIT_STORED(number, Storage, name, Name)                                                     \
    void clear##Name() {                                                                           \
        if (name##_.value)                                                                         \
            name##_.value->clear();                                                                \
    }                                                                                              \
    void add##Element(Value value) {                                                               \
        if (!name##_.value)                                                                        \
            name##_.value.emplace();                                                               \
        name##_.value->push_back(std::move(value));                                                \
        this->setHasBit(number, true);                                                             \
    }                                                                                              \
    size_t name##Count() const {                                                                   \
        return name##_.value ? name##_.value->size() : 0;                                          \
    }                                                                                              \
    const Value& element##AtIndex(size_t index) const {                                            \
        return name##_.value.value().at(index);                                                    \
    }

#define PB_BIT_REPEATED_STRING(number, name, Name, element, Element)                               \
    PB_BIT_REPEATED(number, platform::protobuf::PBRepeatedString, std::string, name, Name,         \
                    element, Element)

#define PB_BIT_REPEATED_MESSAGE(number, Message, name, Name, element, Element)                     \
    PB_BIT_REPEATED(number, platform::protobuf::PBRepeatedMessage<Message>,                        \
                    std::shared_ptr<Message>, name, Name, element, Element)
