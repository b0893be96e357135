#pragma once

#include "platform/assistant/OBCommandFailed.h"
#include "platform/assistant/OBCommandSucceeded.h"
#include "platform/foundation/Value.h"
#include "platform/nowplaying/RCLanguageOption.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

// The now-playing remote as the video commands use it. Completions come on the default global
// queue, and may be empty.

using CQCommandResult =
    std::variant<platform::assistant::OBCommandSucceeded, platform::assistant::OBCommandFailed>;
using CQCompletion = std::function<void(const CQCommandResult&)>;

platform::Dictionary CQCommandResultDictionary(const CQCommandResult& result);

// Sends the command once the playing app supports it (command 0 without asking); the first
// status of the reply that names a failure answers it.
void CQRemotecueSendCommandWithOptions(uint32_t command, const platform::Dictionary& options,
                                       CQCompletion completion);
// Command 27 when `enable`, else 28, with the option in its external form.
void CQRemotecueSetLanguageOption(bool enable,
                                  const platform::nowplaying::RCLanguageOptionRef& option,
                                  CQCompletion completion);
// Turns off whatever option of the type is on.
void CQRemotecueDisableLanguageOption(uint8_t type, CQCompletion completion);
// An option of the type and identifier; none for the automatic one.
platform::nowplaying::RCLanguageOptionRef
CQLanguageOptionCreate(uint8_t type, const std::optional<std::string>& identifier);

// A completion that hands on the result's dictionary form; empty for an empty one.
CQCompletion CQCompletionHandingDictionary(std::function<void(platform::Dictionary)> completion);
