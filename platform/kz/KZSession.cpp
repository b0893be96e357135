/*
 * Keeps the settings of one sync session consistent when several threads read and change them.
 * Setters and locked getters share a single mutex, held just long enough for one assignment or
 * copy. Each call is atomic on its own, but two calls in a row can see values from different
 * moments. Getters for the delegate and serializer hand out their own shared_ptr, so the object
 * stays alive for the caller even if another thread replaces it meanwhile.
 */
#include "platform/kz/KZSession.h"

namespace platform::kz {

Value KZSession::valueForKey(const std::string& key) const {
    // Needs no lock, since identifier_ is const and set once in the constructor. Any other key
    // gives a default Value.
    return key == "identifier" ? Value(identifier_) : Value();
}

KZSessionState KZSession::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void KZSession::setState(KZSessionState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

void KZSession::setDelegate(std::shared_ptr<KZSessionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void KZSession::setSerializer(std::shared_ptr<KZChangeSerializer> serializer) {
    std::lock_guard lock(mutex_);
    serializer_ = std::move(serializer);
}

void KZSession::setTargetQueue(std::shared_ptr<dispatch::Queue> queue) {
    std::lock_guard lock(mutex_);
    targetQueue_ = std::move(queue);
}

void KZSession::setSessionMetadata(Dictionary metadata) {
    std::lock_guard lock(mutex_);
    metadata_ = std::move(metadata);
}

void KZSession::setOptions(Dictionary options) {
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
}

void KZSession::setFullSessionTimeout(double seconds) {
    std::lock_guard lock(mutex_);
    fullSessionTimeout_ = seconds;
}

double KZSession::fullSessionTimeout() const {
    std::lock_guard lock(mutex_);
    return fullSessionTimeout_;
}

void KZSession::setPerMessageTimeout(double seconds) {
    std::lock_guard lock(mutex_);
    perMessageTimeout_ = seconds;
}

double KZSession::perMessageTimeout() const {
    std::lock_guard lock(mutex_);
    return perMessageTimeout_;
}

void KZSession::setCanRestart(bool value) {
    std::lock_guard lock(mutex_);
    canRestart_ = value;
}

void KZSession::setCanRollback(bool value) {
    std::lock_guard lock(mutex_);
    canRollback_ = value;
}

std::shared_ptr<KZSessionDelegate> KZSession::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

std::shared_ptr<KZChangeSerializer> KZSession::serializer() const {
    std::lock_guard lock(mutex_);
    return serializer_;
}

Dictionary KZSession::sessionMetadata() const {
    std::lock_guard lock(mutex_);
    // The result is built before the lock is released, so a concurrent setSessionMetadata cannot
    // change it halfway.
    return metadata_;
}

} // namespace platform::kz
