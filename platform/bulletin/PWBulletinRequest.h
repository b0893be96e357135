#pragma once

#include "platform/bulletin/PWSound.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::bulletin {

// One bulletin as a data provider publishes it. The host knows a bulletin by its publisher
// bulletin identifier (a modify replaces the bulletin of the same one) and groups bulletins by
// record identifier (a withdrawal takes every bulletin of one record).
class PWBulletinRequest {
public:
    std::string sectionID;
    int64_t sectionSubtype = 0;
    Date date;
    std::optional<Date> expirationDate;
    std::string publisherBulletinID;
    std::string recordID;
    std::string title;
    std::string subtitle;
    std::string message;
    std::optional<PWSound> sound;

    const Dictionary& context() const { return context_; }
    void setContextValue(const std::string& key, Value value);
    const Value* contextValue(const std::string& key) const;

    // Every field set, dates as dates; "sound" and "expirationDate" only when there is one.
    Dictionary dictionary() const;
    // The fields a dictionary of that shape names; fields of another type stay empty.
    static PWBulletinRequest fromDictionary(const Dictionary& d);

    bool operator==(const PWBulletinRequest&) const = default;

private:
    Dictionary context_;
};

} // namespace platform::bulletin
