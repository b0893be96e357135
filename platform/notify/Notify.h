#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named notifications across processes. A post reaches every token registered for its name,
// in any process, asynchronously on the token's queue; posts close together may reach a
// plain token once. Each name also has a 64-bit state that any process can read and set.

// Status codes of the notify_ calls.
inline constexpr uint32_t NOTIFY_STATUS_OK = 0;
inline constexpr uint32_t NOTIFY_STATUS_INVALID_NAME = 1;
inline constexpr uint32_t NOTIFY_STATUS_INVALID_TOKEN = 2;
inline constexpr uint32_t NOTIFY_STATUS_INVALID_REQUEST =
    3; // a missing queue, handler or out pointer
inline constexpr uint32_t NOTIFY_STATUS_FAILED = 4;

using notify_handler_t = std::function<void(int token)>;

uint32_t notify_post(const char* name);
uint32_t notify_register_dispatch(const char* name, int* out_token,
                                  std::shared_ptr<platform::dispatch::Queue> queue,
                                  notify_handler_t handler);
// A token that is only checked.
uint32_t notify_register_check(const char* name, int* out_token);
// *check is 1 when the token's name was posted since the last check (or the registration).
uint32_t notify_check(int token, int* check);
// Once it returns, the token's handler is not called again.
uint32_t notify_cancel(int token);
bool notify_is_valid_token(int token);
uint32_t notify_get_state(int token, uint64_t* state);
uint32_t notify_set_state(int token, uint64_t state);

namespace platform::notify {

// Payload notifications (distributed notifications, launch events): every post is delivered
// with its dictionary, none coalesce. They share names with the plain ones: a plain post
// reaches these handlers with an empty dictionary, and a payload post reaches plain tokens.
using UserInfoHandler = std::function<void(const std::string& name, const Dictionary& userInfo)>;

uint32_t postWithUserInfo(const std::string& name, const Dictionary& userInfo);
uint32_t registerWithUserInfo(const std::string& name, std::shared_ptr<dispatch::Queue> queue,
                              UserInfoHandler handler, int* outToken);

// A name's state, without a token.
uint32_t getState(const std::string& name, uint64_t* state);
uint32_t setState(const std::string& name, uint64_t state);

// The names some process holds a token for, as the hub knows them (this process's own when
// there is no hub). Sorted.
std::vector<std::string> registeredNames();

// Whether a hub listens on this device. Without one, posts and states stay in the process
// that made them: a tool checks before it acts for others.
bool hubAnswers();

// Waits for the next post of `name` after the call, up to `timeout` on platform::Clock;
// true when one came, with its dictionary in *userInfo.
bool waitForPost(const std::string& name, Clock::Duration timeout, Dictionary* userInfo = nullptr);

} // namespace platform::notify
