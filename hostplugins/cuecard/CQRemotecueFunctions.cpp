/*
 * Sends now-playing commands and turns the remote's replies into one success or failure result.
 * The language option functions serialize an option and pass it to
 * CQRemotecueSendCommandWithOptions, which checks the supported commands before send issues it.
 * The completion travels through each callback and is finally called by answer, which tolerates an
 * empty one. Nothing is kept between calls.
 */
#include "hostplugins/cuecard/CQRemotecueFunctions.h"

#include "platform/assistant/OBCQErrorCodes.h"
#include "platform/dispatch/Queue.h"
#include "platform/nowplaying/RemotecueFunctions.h"

#include <algorithm>

using namespace platform;
using namespace platform::assistant;
using namespace platform::nowplaying;

namespace {

void answer(const CQCompletion& completion, const CQCommandResult& result) {
    if (completion)
        completion(result);
}

// The code of the first status that names a failure; none when none does.
std::optional<int64_t> failureIn(const std::vector<int64_t>& statuses) {
    // List order decides, not severity: {0, 10, 1} gives OBCQVideoNothingPlayingErrorCode because
    // 10 comes before 1. Other values are passed over.
    for (int64_t status : statuses) {
        switch (status) {
        case 1:
            return OBCQNoSuchContentErrorCode;
        case 10:
            return OBCQVideoNothingPlayingErrorCode;
        case 2:
            return OBCQCommandFailedErrorCode;
        default:
            break;
        }
    }
    return std::nullopt;
}

void send(uint32_t command, const Dictionary& options, CQCompletion completion) {
    RCRemotecueSendCommandWithReply(
        command, options, dispatch::globalQueue(),
        [completion = std::move(completion)](std::vector<int64_t> statuses) {
            // An empty reply holds no failure, so it counts as success.
            auto failure = failureIn(statuses);
            if (failure)
                return answer(completion, OBCommandFailed::commandFailedWithErrorCode(*failure));
            answer(completion, OBCommandSucceeded());
        });
}

} // namespace

Dictionary CQCommandResultDictionary(const CQCommandResult& result) {
    return std::visit([](const auto& r) { return r.dictionary(); }, result);
}

void CQRemotecueSendCommandWithOptions(uint32_t command, const Dictionary& options,
                                       CQCompletion completion) {
    if (command == 0)
        return send(command, options, std::move(completion));
    // The options are captured by value because the caller's reference may be gone when the list
    // arrives.
    RCRemotecueCopySupportedCommands(
        dispatch::globalQueue(), [command, options, completion = std::move(completion)](
                                     std::vector<RCSupportedCommand> supported) {
            // An empty list supports nothing, so the command is then answered as unsupported and
            // not sent.
            bool known = std::any_of(supported.begin(), supported.end(),
                                     [command](const auto& s) { return s.command == command; });
            if (known)
                return send(command, options, completion);
            answer(completion, OBCommandFailed::commandFailedWithErrorCode(
                                   OBCQCommandUnsupportedByAppErrorCode));
        });
}

void CQRemotecueSetLanguageOption(bool enable, const RCLanguageOptionRef& option,
                                  CQCompletion completion) {
    // An option without an external form cannot be sent, so the remote is not contacted for it.
    auto data = RCLanguageOptionCreateExternalRepresentation(option);
    if (!data) {
        // Answered on the queue the remote answers on, as every other outcome is.
        dispatch::globalQueue()->async([completion = std::move(completion)] {
            answer(completion,
                   OBCommandFailed::commandFailedWithErrorCode(OBCQCommandFailedErrorCode));
        });
        return;
    }
    CQRemotecueSendCommandWithOptions(
        enable ? kRCRemotecueCommandEnableLanguageOption : kRCRemotecueCommandDisableLanguageOption,
        Dictionary{{kRCRemotecueOptionLanguageOptionData, *data}}, std::move(completion));
}

void CQRemotecueDisableLanguageOption(uint8_t type, CQCompletion completion) {
    CQRemotecueSetLanguageOption(false, CQLanguageOptionCreate(type, std::nullopt),
                                 std::move(completion));
}

RCLanguageOptionRef CQLanguageOptionCreate(uint8_t type,
                                           const std::optional<std::string>& identifier) {
    return RCLanguageOptionCreate(nullptr, type, std::nullopt, {}, std::nullopt, identifier);
}

CQCompletion CQCompletionHandingDictionary(std::function<void(Dictionary)> completion) {
    // Wrapping an empty function would give a completion that looks callable; answer would then
    // call it and std::bad_function_call would be thrown.
    if (!completion)
        return nullptr;
    return [completion = std::move(completion)](const CQCommandResult& result) {
        completion(CQCommandResultDictionary(result));
    };
}
