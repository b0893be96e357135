#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// The phone's side of the consent channel: its own table of the access actions' class names
// and archive keys, to write the keyed archives the watch applies and to read the ones it
// sends. Nothing here is shared with the watch's code, so a drift shows as a failing test.
namespace phone {

struct ConsentChange {
    platform::Data data;
    int64_t changeType = 1; // 1 add, 2 update, 3 delete
    std::string objectIdentifier;
};

class PhoneConsent {
public:
    // One change from its line, fields split by commas:
    //   update,SERVICE,CLIENT,STATUS[,CHANGE-TYPE[,CLIENT-TYPE]]  STATUS a name or number
    //   override,SERVICE[,CHANGE-TYPE]                             CHANGE-TYPE add|update|delete|1-3
    //   foreign,CLASS,SERVICE                                      an archive of another class
    //   huge,BYTES                                                 an allow for a client BYTES long
    static platform::Result<ConsentChange> changeFromLine(const std::string& line);
    // The fields of a watch change's archive, by the phone's names; none when it is no
    // archive of an access action.
    static std::optional<platform::Dictionary> describe(const platform::Data& data);
};

} // namespace phone
