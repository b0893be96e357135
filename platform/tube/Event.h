#pragma once

#include "platform/foundation/Error.h"
#include "platform/tube/Message.h"

#include <string>
#include <variant>

namespace platform::tube {

// What a connection delivers to its event handler, and what a reply handler receives: a
// message (or reply), or an error ("connection interrupted", "connection invalid").
class Event {
public:
    explicit Event(Message message) : v_(std::move(message)) {}
    explicit Event(Error error) : v_(std::move(error)) {}

    bool isMessage() const { return v_.index() == 0; }
    bool isError() const { return v_.index() == 1; }
    const Message& message() const { return std::get<0>(v_); }
    const Error& error() const { return std::get<1>(v_); }

    bool isConnectionInterrupted() const;
    bool isConnectionInvalid() const;

    // The body's description, or the error's description ("Connection invalid").
    std::string description() const;

private:
    std::variant<Message, Error> v_;
};

} // namespace platform::tube
