// A voice-assistant plug-in for the assistant host's tests, on its own copies of the assistant
// and now-playing libraries (driving the host's player through them):
//   "DummySetAudioTrack": the audio option of "desiredOptionId"; no external form: failed
//     (OBCQCommandFailedErrorCode); command 27 not supported: failed (unsupported); else sends
//     27 and answers success, or a failure whose code is the first non-zero status;
//   "DummyListOptions": the now-playing options, or failed (nothing playing) for the remote's
//     error 27, a plain failure for another.
// Each answer says whether it came on a global queue ("answeredOnGlobalQueue").
#include "platform/assistant/OBCQErrorCodes.h"
#include "platform/assistant/OBCQVideoGetAudioTracksAndSubtitleOptions.h"
#include "platform/assistant/OBCQVideoGetAudioTracksAndSubtitleOptionsCompleted.h"
#include "platform/assistant/OBCQVideoSetAudioTrack.h"
#include "platform/assistant/OBCommandFailed.h"
#include "platform/assistant/OBCommandSucceeded.h"
#include "platform/assistant/OVCommandBundle.h"
#include "platform/assistant/OVCuecardInfo.h"
#include "platform/nowplaying/RemotecueFunctions.h"

#include <algorithm>

namespace {

using namespace platform;
using namespace platform::assistant;
using namespace platform::nowplaying;

void answer(const OVServiceCommand::Completion& completion, Dictionary result) {
    auto current = dispatch::Queue::current();
    result["answeredOnGlobalQueue"] = current && current->kind() == dispatch::Queue::Kind::Global;
    if (completion)
        completion(std::move(result));
}

class DummySetAudioTrack : public OBCQVideoSetAudioTrack {
public:
    void performWithCompletion(Completion completion) override {
        auto option = RCLanguageOptionCreate(nullptr, kRCLanguageOptionTypeAudible, std::nullopt,
                                             {}, std::nullopt, desiredOptionId());
        auto data = RCLanguageOptionCreateExternalRepresentation(option);
        auto queue = dispatch::globalQueue();
        if (!data) {
            queue->async([completion] {
                answer(completion,
                       OBCommandFailed::commandFailedWithErrorCode(OBCQCommandFailedErrorCode)
                           .dictionary());
            });
            return;
        }
        Dictionary options{{kRCRemotecueOptionLanguageOptionData, *data}};
        RCRemotecueCopySupportedCommands(queue, [completion, options, queue](auto supported) {
            bool known = std::any_of(supported.begin(), supported.end(), [](auto s) {
                return s.command == kRCRemotecueCommandEnableLanguageOption;
            });
            if (!known)
                return answer(completion, OBCommandFailed::commandFailedWithErrorCode(
                                              OBCQCommandUnsupportedByAppErrorCode)
                                              .dictionary());
            RCRemotecueSendCommandWithReply(
                kRCRemotecueCommandEnableLanguageOption, options, queue,
                [completion](std::vector<int64_t> statuses) {
                    auto failed = std::find_if(statuses.begin(), statuses.end(),
                                               [](int64_t s) { return s != 0; });
                    answer(completion,
                           failed == statuses.end()
                               ? OBCommandSucceeded().dictionary()
                               : OBCommandFailed::commandFailedWithErrorCode(*failed).dictionary());
                });
        });
    }
};

class DummyListOptions : public OBCQVideoGetAudioTracksAndSubtitleOptions {
public:
    void performWithCompletion(Completion completion) override {
        OVGetCuecardInfoDictionary(dispatch::globalQueue(), [completion](auto info, auto error) {
            if (info) {
                OBCQVideoGetAudioTracksAndSubtitleOptionsCompleted done;
                done.setLanguageOptions(OVLanguageOptionsForCuecardInfo(*info));
                return answer(completion, done.dictionary());
            }
            bool nothing = error && error->domain() == kRCRemotecueFrameworkErrorDomain &&
                           error->code() == kRCRemotecueErrorNothingPlaying;
            answer(completion, nothing ? OBCommandFailed::commandFailedWithErrorCode(
                                             OBCQVideoNothingPlayingErrorCode)
                                             .dictionary()
                                       : OBCommandFailed::commandFailed().dictionary());
        });
    }
};

class DummyCommandBundle : public OVCommandBundle {
public:
    std::vector<std::string> commandClassNames() const override {
        return {"DummySetAudioTrack", "DummyListOptions"};
    }
    std::unique_ptr<OVServiceCommand> makeCommand(const std::string& name) override {
        if (name == "DummySetAudioTrack")
            return std::make_unique<DummySetAudioTrack>();
        if (name == "DummyListOptions")
            return std::make_unique<DummyListOptions>();
        return nullptr;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* DummyCommandBundleCreate() {
    return static_cast<OVCommandBundle*>(new DummyCommandBundle);
}
