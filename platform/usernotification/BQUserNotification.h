#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>

// System user notifications (alerts with buttons), as the consent prompt shows them. The
// watch's alert server is outside the system: each alert is recorded under the device root
// and answered by a scripted response or by `watch prompt` (see PromptRecord.h).
struct BQUserNotification;
using BQUserNotificationRef = std::shared_ptr<BQUserNotification>;

inline constexpr const char* kBQUserNotificationAlertHeaderKey = "AlertHeader";
inline constexpr const char* kBQUserNotificationAlertMessageKey = "AlertMessage";
inline constexpr const char* kBQUserNotificationDefaultButtonTitleKey = "DefaultButtonTitle";
inline constexpr const char* kBQUserNotificationAlternateButtonTitleKey = "AlternateButtonTitle";
inline constexpr const char* kBQUserNotificationLocalizationURLKey = "LocalizationURL";

// Flags of a creation: the alert level in the low bits, and no button marked as the default.
inline constexpr uint32_t kBQUserNotificationNoDefaultButtonFlag = 0x20;

// The button that answered, in the low two bits of the response flags.
inline constexpr uint32_t kBQUserNotificationDefaultResponse = 0;
inline constexpr uint32_t kBQUserNotificationAlternateResponse = 1;
inline constexpr uint32_t kBQUserNotificationOtherResponse = 2;
inline constexpr uint32_t kBQUserNotificationCancelResponse = 3;

// The fault a test arms (simkernel's armFault) to make the next creation fail with the
// armed number.
inline constexpr const char* kBQUserNotificationCreateFault = "usernotification.create";

// Shows an alert made of the dictionary's keys. Only timeout 0 (none) is supported. Null on
// failure, with *error set to the error number (0 on success).
BQUserNotificationRef BQUserNotificationCreate(double timeout, uint32_t flags,
                                               const platform::Dictionary& dictionary,
                                               int32_t* error);

// Waits until the alert is answered (timeout 0: without limit) and gives the response flags.
// 0, or an error number: EINVAL for another timeout or no notification, ENOENT when the
// alert's record is gone.
int32_t BQUserNotificationReceiveResponse(const BQUserNotificationRef& notification,
                                          double timeout, uint32_t* responseFlags);
