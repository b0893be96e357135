#pragma once

#include "platform/tube/Protocol.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::pluginhost::assistant {

inline constexpr const char* kAssistantHostLabel = "com.velbin.assistanthost";
inline constexpr const char* kAssistantHostControlService = "com.velbin.test.assistanthost";

// The assistant host's control service: the now-playing player's script and what it was sent,
// and commands of the plug-in made by class name and performed.
struct AssistantHostProtocol {
    static constexpr std::string_view name = "AssistantHostProtocol";
    // The script as nowplaying::RCScriptablePlayer::script takes it; it clears what was sent.
    using ScriptPlayer = tube::Endpoint<"scriptPlayer:withReply:", tube::Args<Dictionary>,
                                        tube::Returns<tube::MaybeError>>;
    // Each {"command": n, "options": {...}} with, when the options carry a language option
    // the player can read, "languageOption": its dictionary.
    using SentCommands =
        tube::Endpoint<"sentCommandsWithReply:", tube::Args<>, tube::Returns<Array>>;
    using CommandClasses =
        tube::Endpoint<"commandClassesWithReply:", tube::Args<>, tube::Returns<Array>>;
    // Makes a command of the class, sets its properties ("desiredOptionId"), performs it and
    // answers the result's dictionary once the command completes.
    using Perform =
        tube::Endpoint<"perform:properties:withReply:", tube::Args<std::string, Dictionary>,
                       tube::Returns<std::optional<Dictionary>, tube::MaybeError>>;
    using endpoints = tube::Endpoints<ScriptPlayer, SentCommands, CommandClasses, Perform>;
};

} // namespace platform::pluginhost::assistant
