#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/nowplaying/RCLanguageOption.h"

#include <functional>
#include <optional>
#include <vector>

namespace platform::assistant {

// The key of the now-playing information's language options: a list of option dictionaries
// (nowplaying::RCLanguageOptionDictionary).
inline constexpr const char* kOVCuecardInfoLanguageOptionsKey = "languageOptions";

// What plays, from the now-playing remote: its information, or the remote's error.
void OVGetCuecardInfoDictionary(
    const std::shared_ptr<dispatch::Queue>& queue,
    std::function<void(std::optional<Dictionary>, std::optional<Error>)> completion);
// The language options the information lists; an entry of another shape is left out.
std::vector<nowplaying::RCLanguageOptionRef>
OVLanguageOptionsForCuecardInfo(const Dictionary& info);

} // namespace platform::assistant
