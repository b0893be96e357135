#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::mediaservices {

// What a system dialog shows; an empty title leaves its button out.
struct JTRSystemDialogOptions {
    std::string header;
    std::string message;
    std::string defaultButtonTitle;
    std::string alternateButtonTitle;
};

// The button that closed a dialog.
struct JTRSystemDialogResponse {
    static constexpr int64_t kNone = 0; // not shown, or cancelled
    static constexpr int64_t kDefault = 1;
    static constexpr int64_t kAlternate = 2;
    static constexpr int64_t kOther = 3;
    int64_t buttonIdentifier = kNone;
};

// A system alert over the user notifications: shown once, answered by the person (or
// `watch prompt`). It waits as long as it takes.
class JTRSystemDialog {
public:
    explicit JTRSystemDialog(JTRSystemDialogOptions options);

    const JTRSystemDialogOptions& options() const { return options_; }

    using Completion = std::function<void(const JTRSystemDialogResponse&)>;
    // Shows the dialog; the completion runs once, on a thread of its own, when it is answered
    // (at once with kNone when it cannot be shown).
    void presentWithCompletion(Completion completion) const;

    // The identifier of the button the response flags name.
    static int64_t buttonIdentifierForResponse(uint32_t responseFlags);

private:
    JTRSystemDialogOptions options_;
};

} // namespace platform::mediaservices
