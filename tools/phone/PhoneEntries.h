#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace phone {

// The K=V entries of the phone's command line (--message, --reply, --where, --opt, --meta,
// --se, --prop): the value is text as written, so a zip code keeps its leading zero. A type
// after the key says otherwise: K:int=V, K:real=V, K:bool=true|false, K:hex=BYTES (data) or
// K:text=V (a key that holds a colon). A bare K is true.
class PhoneEntries {
public:
    // The entries as a dictionary; none, with the reason in `complaint`, for a value that is
    // not of its type or a type the phone does not know.
    static std::optional<platform::Dictionary> dictionary(const std::vector<std::string>& entries,
                                                          std::string* complaint);
    // The bytes written as hexadecimal digits, two a byte; none for anything else.
    static std::optional<platform::Data> hexBytes(const std::string& text);

private:
    static std::optional<platform::Value> typed(const std::string& type, const std::string& text,
                                                std::string* complaint);
};

} // namespace phone
