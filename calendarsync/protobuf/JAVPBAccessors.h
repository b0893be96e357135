/*
 * Generates the storage and accessors of message fields, so that a message class is a list of
 * macro lines plus a field table. The storage is private, and the table can point at it because
 * fieldTable is a member of the same class. Presence lives in the storage itself: a has-bit for
 * scalars, a null state for strings, bytes and messages. Clearing a scalar's has-bit leaves its
 * value: after setDisplayOrder(5) and setHasDisplayOrder(false), displayOrder() still returns 5,
 * so callers check the has method first. Repeated fields have no has method, only a count.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "platform/protobuf/PBMessage.h"

// The accessors of one field of a calendar sync message, beside the field's storage, which
// the message's field table names. Each macro leaves the class in its public section.

// A scalar: the setter sets the has-bit, the has-setter sets or clears it.
#define JAVPB_SCALAR(Type, name, Name)                                                       \
public:                                                                                      \
    Type name() const { return name##_.value; }                                             \
    void set##Name(Type value) { name##_ = {value, true}; }                                 \
    bool has##Name() const { return name##_.has; }                                          \
    void setHas##Name(bool has) { name##_.has = has; }                                      \
                                                                                             \
private:                                                                                     \
    platform::protobuf::PBScalar<Type> name##_;                                                \
                                                                                             \
public:

// A string or bytes field: present when not null.
#define JAVPB_OBJECT(Storage, Value, name, Name)                                             \
public:                                                                                      \
    const Storage& name() const { return name##_; }                                         \
    void set##Name(Storage value) { name##_ = std::move(value); }                           \
    bool has##Name() const { return name##_.has_value(); }                                  \
                                                                                             \
private:                                                                                     \
    Storage name##_;                                                                         \
                                                                                             \
public:

// A nested message, present when the pointer is not null; passing null to the setter removes it.
// The setter takes a shared pointer, so a caller that keeps its own pointer goes on changing the
// same object the field holds. The getter likewise gives access to that object and not to a
// snapshot, and yields null for an absent field, so test it before following it.
#define JAVPB_MESSAGE(Message, name, Name)                                                   \
public:                                                                                      \
    const std::shared_ptr<Message>& name() const { return name##_; }                        \
    void set##Name(std::shared_ptr<Message> value) { name##_ = std::move(value); }          \
    bool has##Name() const { return bool(name##_); }                                        \
                                                                                             \
private:                                                                                     \
    platform::protobuf::PBMessageField<Message> name##_;                                       \
                                                                                             \
public:

// A repeated field: the list is made on the first add.
#define JAVPB_REPEATED(Storage, Element, name, Name)                                         \
public:                                                                                      \
    using name##Type = Element;                                                              \
    const Storage& name() const { return name##_; }                                         \
    void set##Name(Storage value) { name##_ = std::move(value); }                           \
    void clear##Name() {                                                                     \
        if (name##_)                                                                         \
            name##_->clear();                                                                \
    }                                                                                        \
    size_t name##Count() const { return name##_ ? name##_->size() : 0; }                    \
    const auto& name##AtIndex(size_t index) const { return name##_->at(index); }            \
                                                                                             \
private:                                                                                     \
    Storage name##_;                                                                         \
                                                                                             \
public:

// Adds one string per call, though the method carries the field's plural name, as in
// addMetadataKeys. The list must be made before push_back, since an unset field has no list to
// push to. On a fresh field the count is 0; one add makes the list and gives 1; clear brings the
// count back to 0 but keeps the list made, so the next add skips emplace.
#define JAVPB_REPEATED_STRING(name, Name)                                                    \
    JAVPB_REPEATED(platform::protobuf::PBRepeatedString, std::string, name, Name)              \
    void add##Name(std::string value) {                                                      \
        if (!name##_)                                                                        \
            name##_.emplace();                                                               \
        name##_->push_back(std::move(value));                                                \
    }

// Appends shared pointers in call order. The base macro gets Message as its element type, so the
// generated Type alias names the message class and not the pointer. The value is not tested for
// null here, so callers pass a real message. AtIndex follows the list without testing it, so keep
// the index below the count, which is 0 while the list is unset.
#define JAVPB_REPEATED_MESSAGE(Message, name, Name)                                          \
    JAVPB_REPEATED(platform::protobuf::PBRepeatedMessage<Message>, Message, name, Name)        \
    void add##Name(std::shared_ptr<Message> value) {                                         \
        if (!name##_)                                                                        \
            name##_.emplace();                                                               \
        name##_->push_back(std::move(value));                                                \
    }
