#include "platform/mediaservices/JTRSystemDialog.h"

#include "platform/usernotification/BQUserNotification.h"

#include <thread>

namespace platform::mediaservices {

namespace {

Dictionary dictionaryOf(const JTRSystemDialogOptions& options) {
    Dictionary d;
    auto put = [&d](const char* key, const std::string& text) {
        if (!text.empty())
            d[key] = text;
    };
    put(kBQUserNotificationAlertHeaderKey, options.header);
    put(kBQUserNotificationAlertMessageKey, options.message);
    put(kBQUserNotificationDefaultButtonTitleKey, options.defaultButtonTitle);
    put(kBQUserNotificationAlternateButtonTitleKey, options.alternateButtonTitle);
    return d;
}

JTRSystemDialogResponse waitForAnswer(const Dictionary& dictionary) {
    int32_t error = 0;
    auto notification = BQUserNotificationCreate(0, 0, dictionary, &error);
    uint32_t flags = 0;
    if (!notification || BQUserNotificationReceiveResponse(notification, 0, &flags) != 0)
        return {};
    return {JTRSystemDialog::buttonIdentifierForResponse(flags)};
}

} // namespace

JTRSystemDialog::JTRSystemDialog(JTRSystemDialogOptions options) : options_(std::move(options)) {}

void JTRSystemDialog::presentWithCompletion(Completion completion) const {
    // The wait has no end of its own, so the thread is not joined: it belongs to the answer.
    std::thread([dictionary = dictionaryOf(options_), completion = std::move(completion)] {
        auto response = waitForAnswer(dictionary);
        if (completion)
            completion(response);
    }).detach();
}

int64_t JTRSystemDialog::buttonIdentifierForResponse(uint32_t responseFlags) {
    switch (responseFlags & 3u) {
    case kBQUserNotificationDefaultResponse:
        return JTRSystemDialogResponse::kDefault;
    case kBQUserNotificationAlternateResponse:
        return JTRSystemDialogResponse::kAlternate;
    case kBQUserNotificationOtherResponse:
        return JTRSystemDialogResponse::kOther;
    default:
        return JTRSystemDialogResponse::kNone;
    }
}

} // namespace platform::mediaservices
