/*
 * Implements the log capture and the base fixture used by the store tests. LogCapture installs a
 * process-wide sink that keeps the lines of one subsystem, and the counting methods search them
 * under the same lock the sink takes. As the capture is a fixture member, it is in place before
 * SetUp and lasts until after TearDown.
 */
#include "tests/calendarsync/StoreTestSupport.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/log/Logger.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"

namespace storetest {

static constexpr const char* kSubsystem = "com.velbin.agendakitsync";

LogCapture::LogCapture() {
    platform::log::setTestSink([state = state_](const platform::log::LogLine& line) {
        if (line.name != kSubsystem)
            return;
        std::lock_guard lock(state->mutex);
        state->lines.push_back(line);
    });
}

LogCapture::~LogCapture() {
    platform::log::setTestSink({});
}

std::vector<platform::log::LogLine> LogCapture::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

size_t LogCapture::count(const std::string& text) const {
    std::lock_guard lock(state_->mutex);
    size_t n = 0;
    for (const auto& line : state_->lines)
        n += line.message.find(text) != std::string::npos;
    return n;
}

// The level must match exactly; a more severe line is not counted.
size_t LogCapture::countAtLevel(const std::string& text, int level) const {
    std::lock_guard lock(state_->mutex);
    size_t n = 0;
    for (const auto& line : state_->lines)
        n += line.level == level && line.message.find(text) != std::string::npos;
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

void NoPairingTest::SetUp() {
    ASSERT_TRUE(platform::createFreshDeviceRoot(root_.path()).ok());
    platform::setDeviceRoot(root_.path());
    platform::log::Logger::setShowPrivate(true);
    // The reset comes after the root has moved, so pairing state from an earlier test's root does
    // not carry over.
    platform::pairing::PQPairedDeviceRegistry::resetForTesting();
}

void NoPairingTest::TearDown() {
    platform::log::Logger::setShowPrivate(false);
}

} // namespace storetest
