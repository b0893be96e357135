#pragma once

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVQueues.h"
#include "containers/protection/QRVDataProtectionChangeOperation.h"
#include "platform/dispatch/Semaphore.h"
#include "tests/containers/storage/StorageFixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>

namespace protectiontest {

namespace fs = std::filesystem;

// A data container of the mobile user on a restored root and its user-data items; the
// kernel locks the device when a test asks.
class ProtectionFixture : public storagetest::StorageFixture {
protected:
    static constexpr uint32_t kUser = 501;
    static constexpr const char* kIdentifier = "com.velbin.test.protected";

    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        uint64_t code = crated::kQRVErrorCodeSuccess;
        container =
            crated::QRVClientConnection::sharedClientConnection()->createOrLookupContainerForUser(
                kUser, platform::Value(kIdentifier), true,
                crated::kQRVContainerClassDataApplication, false, true, &code);
        ASSERT_TRUE(container) << code;
    }

    void TearDown() override {
        if (!IsSkipped())
            setLocked(false);
        StorageFixture::TearDown();
    }

    void setLocked(bool locked) { storagetest::ServedKernel::setLocked(locked); }

    // A file (made with its parents) or directory below the container, with a class.
    std::string file(const std::string& relative, int32_t protectionClass) {
        const std::string path = container->url().path() + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
        setClass(path, protectionClass);
        return path;
    }
    std::string directory(const std::string& relative, int32_t protectionClass) {
        const std::string path = container->url().path() + "/" + relative;
        fs::create_directories(path);
        setClass(path, protectionClass);
        return path;
    }
    static void setClass(const std::string& path, int32_t protectionClass) {
        const std::string text = std::to_string(protectionClass);
        ASSERT_EQ(::lsetxattr(path.c_str(), platform::fs::kProtectionClassAttribute, text.data(),
                              text.size(), 0),
                  0)
            << path;
    }
    static int32_t classOf(const std::string& path) {
        char text[16] = {};
        const ssize_t n =
            ::lgetxattr(path.c_str(), platform::fs::kProtectionClassAttribute, text, sizeof text);
        return n > 0 ? std::stoi(std::string(text, size_t(n))) : 0;
    }

    std::string pendingFile() const {
        return crated::QRVDataProtectionChangeOperation::urlForProtectionOperationWithIdentifier(
                   kIdentifier, crated::kQRVContainerClassDataApplication, kUser)
            .path();
    }

    const crated::QRVFileManager& files = crated::QRVFileManager::defaultManager();
    std::shared_ptr<platform::dispatch::Queue> fileQueue =
        platform::dispatch::Queue::serial("protection-test-files");
    std::shared_ptr<crated::QRVMetadata> container;
};

// What one completion reported; waits for it when the change finishes on another queue.
struct CompletionProbe {
    platform::dispatch::Semaphore done;
    std::atomic<int> calls{0};
    std::atomic<bool> wasLocked{false};
    std::atomic<int64_t> code{1};

    crated::QRVDataProtectionChangeOperation::CompletionBlock block() {
        return [this](bool locked, const platform::Error* error) {
            wasLocked = locked;
            code = error ? error->code() : 1;
            ++calls;
            done.signal();
        };
    }
    // A bound against a hang, not a timing expectation.
    bool waitForCompletion() { return done.wait(std::chrono::seconds(10)); }
};

// The lock-state queue as the daemon keeps it while the device is locked.
class SuspendedLockStateQueue {
public:
    SuspendedLockStateQueue() { crated::QRVLockStateQueue()->suspend(); }
    ~SuspendedLockStateQueue() { resume(); }
    void resume() {
        if (!suspended_)
            return;
        suspended_ = false;
        crated::QRVLockStateQueue()->resume();
    }

private:
    bool suspended_ = true;
};

} // namespace protectiontest
