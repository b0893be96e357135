#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// Where the alerts of the device root are kept: one property list of every alert shown since
// the boot, in order, each with its number (from 1), the creating pid, the flags, the
// dictionary and, once answered, the response flags; and a queue of scripted responses that
// the next creations take, one each. Shared by the processes of the root under a file lock.
namespace platform::usernotification {

inline constexpr const char* kPromptDirectory = "/.sim/volatile/usernotification";

inline constexpr const char* kNumberKey = "Number";
inline constexpr const char* kPidKey = "Pid";
inline constexpr const char* kFlagsKey = "Flags";
inline constexpr const char* kDictionaryKey = "Dictionary";
inline constexpr const char* kResponseKey = "Response";

// Every alert so far, oldest first.
Array recordedPrompts();

// Records a new alert, answered at once by the next scripted response if there is one; its
// number, or 0 when the record cannot be written.
uint64_t recordPrompt(uint32_t flags, const Dictionary& dictionary);

// The response of alert `number`: none while unanswered; an error when there is no such
// alert.
Result<std::optional<uint32_t>> responseOf(uint64_t number);

// Answers alert `number`; an error when there is none or it was answered already.
Status answerPrompt(uint64_t number, uint32_t response);

// Replaces the queue of scripted responses ("allow", "deny", "cancel" or flags).
Status scriptResponses(const Array& responses);

// "allow" 0, "deny" 1, "cancel" 3; none for another word.
std::optional<uint32_t> responseNamed(const std::string& name);

// The host path of the directory the record and the script are in.
std::string promptDirectory();

} // namespace platform::usernotification
