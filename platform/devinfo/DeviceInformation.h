#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

// Device-information answers, C-style as the system's code asks for them. An answer comes
// from, in order: an answer set for testing in this process, the root's
// /System/Library/DeviceInformation/Answers.plist (re-read when it changed), the built-in
// defaults. A missing answer is none (or false).

// None when there is no answer.
std::optional<platform::Value> QDCopyAnswer(const std::string& key);
// Booleans as they are, numbers nonzero; missing or anything else is false.
bool QDGetBoolAnswer(const std::string& key);
// The answers that exist, by key.
platform::Dictionary QDCopyMultipleAnswers(const std::vector<std::string>& keys);

namespace platform::devinfo {

// The platform asks for these by a hashed key and our code knows only what they mean; the
// names are ours.
inline constexpr const char* kDevinfoRoleMultiUserCapable = "MultiUserCapable";
inline constexpr const char* kDevinfoRoleSecondSecureElementCondition =
    "SecondSecureElementCondition";
inline constexpr const char* kDevinfoRoleAdHocSigningAllowed = "AdHocSigningAllowed";
// A dictionary (with "CompatibleDeviceFallback"); no default, so none unless set.
inline constexpr const char* kDevinfoRoleArtworkTraits = "ArtworkTraits";
inline constexpr const char* kDevinfoRoleProductTypeHashed = "ProductTypeHashed";
inline constexpr const char* kDevinfoRoleInternalDeviceCheck = "InternalDeviceCheck";

// The device path of the answers file.
inline constexpr const char* kAnswersPath = "/System/Library/DeviceInformation/Answers.plist";

const Dictionary& defaultAnswers();
// Every answer there is: defaults, the file and testing answers merged.
Dictionary copyAllAnswers();

// Answers key in this process, over the file and the defaults; a null value makes it
// missing. resetAnswersForTesting drops them all.
void setAnswerForTesting(const std::string& key, Value value);
void resetAnswersForTesting();

// Adds answers to the file under hostRoot (a null value removes one); others stay.
Status writeAnswers(const std::string& hostRoot, const Dictionary& answers);

} // namespace platform::devinfo
