/*
 * Loads and saves the friend list as one XML property list in a single store setting. Writing
 * replaces the whole list. Reading gives an empty list when the setting is missing, empty or
 * unreadable, so the result alone does not tell these cases apart.
 */
#include "platform/health/RQFriendStore.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/SystemLog.h"

#include <syslog.h>

namespace {
constexpr const char* kFriendsSetting = "RQFriends";
} // namespace

std::vector<RQFriend> RQReadFriends(VTHealthStore& store) {
    std::vector<RQFriend> friends;
    auto text = store.setting(kFriendsSetting);
    // No setting yet simply means no friends, so nothing is logged.
    if (!text || text->empty())
        return friends;
    auto value = platform::readXmlPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    if (!value || !value->isArray()) {
        platform::log::syslogLine(LOG_WARNING, "activity sharing: the friend list does not read");
        return friends;
    }
    for (const platform::Value& entry : value->asArray()) {
        // The type is checked before asDictionary, so an entry of another kind is skipped like a
        // dictionary that does not read.
        auto read =
            entry.isDictionary() ? RQFriend::fromDictionary(entry.asDictionary()) : std::nullopt;
        if (read)
            friends.push_back(std::move(*read));
        else
            platform::log::syslogLine(LOG_WARNING, "activity sharing: skipped a friend");
    }
    return friends;
}

bool RQWriteFriends(VTHealthStore& store, const std::vector<RQFriend>& friends) {
    platform::Array list;
    for (const RQFriend& f : friends)
        list.push_back(f.toDictionary());
    auto bytes = platform::writeXmlPropertyList(platform::Value(std::move(list)));
    // When the list cannot be serialised, the stored setting stays as it was.
    if (!bytes)
        return false;
    return store.setSetting(kFriendsSetting, std::string(bytes->begin(), bytes->end()));
}
