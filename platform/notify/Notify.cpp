#include "platform/notify/Notify.h"

#include "platform/notify/NotifyClient.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/notify/PostWaiter.h"
#include "platform/notify/UnixSocket.h"

using platform::notify::NotifyClient;

uint32_t notify_post(const char* name) {
    if (!name)
        return NOTIFY_STATUS_INVALID_NAME;
    return NotifyClient::shared().post(name, nullptr);
}

uint32_t notify_register_dispatch(const char* name, int* out_token,
                                  std::shared_ptr<platform::dispatch::Queue> queue,
                                  notify_handler_t handler) {
    if (!name)
        return NOTIFY_STATUS_INVALID_NAME;
    if (!out_token || !queue || !handler)
        return NOTIFY_STATUS_INVALID_REQUEST;
    return NotifyClient::shared().add({name, std::move(queue), std::move(handler), {}}, out_token);
}

uint32_t notify_register_check(const char* name, int* out_token) {
    if (!name)
        return NOTIFY_STATUS_INVALID_NAME;
    if (!out_token)
        return NOTIFY_STATUS_INVALID_REQUEST;
    return NotifyClient::shared().add({name, nullptr, {}, {}}, out_token);
}

uint32_t notify_check(int token, int* check) {
    if (!check)
        return NOTIFY_STATUS_INVALID_REQUEST;
    bool posted = false;
    uint32_t status = NotifyClient::shared().check(token, &posted);
    *check = posted ? 1 : 0;
    return status;
}

uint32_t notify_cancel(int token) {
    return NotifyClient::shared().cancel(token);
}

bool notify_is_valid_token(int token) {
    std::string name;
    return NotifyClient::shared().nameOf(token, &name) == NOTIFY_STATUS_OK;
}

uint32_t notify_get_state(int token, uint64_t* state) {
    if (!state)
        return NOTIFY_STATUS_INVALID_REQUEST;
    std::string name;
    if (uint32_t status = NotifyClient::shared().nameOf(token, &name); status != NOTIFY_STATUS_OK)
        return status;
    return NotifyClient::shared().getState(name, state);
}

uint32_t notify_set_state(int token, uint64_t state) {
    std::string name;
    if (uint32_t status = NotifyClient::shared().nameOf(token, &name); status != NOTIFY_STATUS_OK)
        return status;
    return NotifyClient::shared().setState(name, state);
}

namespace platform::notify {

uint32_t postWithUserInfo(const std::string& name, const Dictionary& userInfo) {
    return NotifyClient::shared().post(name, &userInfo);
}

uint32_t registerWithUserInfo(const std::string& name, std::shared_ptr<dispatch::Queue> queue,
                              UserInfoHandler handler, int* outToken) {
    if (!outToken || !queue || !handler)
        return NOTIFY_STATUS_INVALID_REQUEST;
    return NotifyClient::shared().add({name, std::move(queue), {}, std::move(handler)}, outToken);
}

uint32_t getState(const std::string& name, uint64_t* state) {
    if (!state)
        return NOTIFY_STATUS_INVALID_REQUEST;
    return NotifyClient::shared().getState(name, state);
}

uint32_t setState(const std::string& name, uint64_t state) {
    return NotifyClient::shared().setState(name, state);
}

std::vector<std::string> registeredNames() {
    return NotifyClient::shared().registeredNames();
}

bool waitForPost(const std::string& name, Clock::Duration timeout, Dictionary* userInfo) {
    PostWaiter waiter(name);
    return waiter.status() == NOTIFY_STATUS_OK && waiter.wait(timeout, userInfo);
}

bool hubAnswers() {
    return UnixSocket::connect(protocol::hubSocketPath()).ok();
}

} // namespace platform::notify
