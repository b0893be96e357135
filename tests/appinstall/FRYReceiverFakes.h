#pragma once

// Fakes of the transfer receiver's collaborators: a socket that keeps what the receiver
// writes, a registry whose installs the test scripts, and an extractor that never answers.
#include "appinstall/FRYInstallerEnvironment.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/RNProgressKeys.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace fryfakes {

using platform::Dictionary;
using platform::Value;
namespace ws = platform::workspace;

class FakeSocket final : public appinstall::FRYTransferSocket {
public:
    bool writeDictionary(const Dictionary& d, platform::Error*) override {
        std::lock_guard lock(mutex_);
        if (failWrites)
            return false;
        written_.push_back(d);
        changed_.notify_all();
        return true;
    }
    void resetSocket() override {
        std::lock_guard lock(mutex_);
        ++resets_;
    }
    std::vector<Dictionary> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    // Waits (bounded, real time) for n messages in all.
    std::vector<Dictionary> waitFor(size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return written_.size() >= n; });
        return written_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        written_.clear();
    }
    int resets() const {
        std::lock_guard lock(mutex_);
        return resets_;
    }
    bool failWrites = false;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Dictionary> written_;
    int resets_ = 0;
};

class FakeProgress final : public appinstall::FRYInstallProgress {
public:
    int64_t installState() const override { return get(ws::progress::installState); }
    void setInstallState(int64_t s) override { set(ws::progress::installState, s); }
    int64_t totalUnitCount() const override { return get(ws::progress::totalUnitCount); }
    void setTotalUnitCount(int64_t c) override { set(ws::progress::totalUnitCount, c); }
    void setCompletedUnitCount(int64_t c) override { set(ws::progress::completedUnitCount, c); }
    int64_t get(const char* key) const {
        std::lock_guard lock(mutex_);
        return platform::getOr<int64_t>(state_, key, -1);
    }
    void set(const char* key, int64_t v) {
        std::lock_guard lock(mutex_);
        state_[key] = v;
    }
    bool phaseFinished = false;

private:
    mutable std::mutex mutex_;
    Dictionary state_{{ws::progress::totalUnitCount, int64_t(100)}};
};

// The registry: one placeholder progress, installs as `install` scripts them.
class FakeWorkspace final : public appinstall::FRYWorkspace {
public:
    using Install = std::function<bool(const std::string&, const Dictionary&, platform::Error*,
                                       const ProgressBlock&)>;

    bool installApplication(const std::string& path, const Dictionary& options,
                            platform::Error* error, const ProgressBlock& block) override {
        {
            std::lock_guard lock(mutex_);
            installs.push_back({path, options});
        }
        return install ? install(path, options, error, block) : true;
    }
    bool uninstallApplication(const std::string& id, const Dictionary& options) override {
        std::lock_guard lock(mutex_);
        uninstalls.push_back({id, options});
        return true;
    }
    std::shared_ptr<ws::RNApplicationProxy>
    applicationProxyForIdentifier(const std::string& id, bool placeholder) override {
        if (placeholder)
            return hasPlaceholder ? std::make_shared<ws::RNApplicationProxy>(
                                        Dictionary{{"bundleIdentifier", id}})
                                  : nullptr;
        return app;
    }
    std::shared_ptr<appinstall::FRYInstallProgress>
    installProgressForApplication(const std::shared_ptr<ws::RNApplicationProxy>& proxy,
                                  int64_t phase) override {
        if (!proxy || phase != 0)
            return nullptr;
        auto own = progressByApp.find(proxy->bundleIdentifier().value_or(""));
        return own != progressByApp.end() ? own->second : progress;
    }
    bool installPhaseFinishedForProgress(
        const std::shared_ptr<appinstall::FRYInstallProgress>& p) override {
        auto* fake = dynamic_cast<FakeProgress*>(p.get());
        if (!fake)
            return false;
        fake->phaseFinished = true;
        return true;
    }
    bool applicationIsInstalled(const std::string&) override { return installed; }

    struct Call {
        std::string path;
        Dictionary options;
    };
    size_t installCount() const {
        std::lock_guard lock(mutex_);
        return installs.size();
    }
    std::vector<Call> uninstallCalls() const {
        std::lock_guard lock(mutex_);
        return uninstalls;
    }

    Install install;
    bool hasPlaceholder = true;
    bool installed = false;
    std::shared_ptr<FakeProgress> progress = std::make_shared<FakeProgress>();
    // Apps with a progress of their own; set before the receiver starts.
    std::map<std::string, std::shared_ptr<FakeProgress>> progressByApp;
    std::shared_ptr<ws::RNApplicationProxy> app;

private:
    mutable std::mutex mutex_;
    std::vector<Call> installs;
    std::vector<Call> uninstalls;
};

// An extractor that keeps every completion and calls none.
class StalledExtractor final : public appinstall::FRYTransferExtractor {
public:
    void supplyBytes(platform::Data, platform::extractor::SupplyCompletion completion) override {
        std::lock_guard lock(mutex_);
        supplies.push_back(std::move(completion));
    }
    void
    finishStreamWithCompletionBlock(platform::extractor::FinishCompletion completion) override {
        std::lock_guard lock(mutex_);
        finishes.push_back(std::move(completion));
    }
    std::vector<platform::extractor::SupplyCompletion> takeSupplies() {
        std::lock_guard lock(mutex_);
        return std::move(supplies);
    }

private:
    std::mutex mutex_;
    std::vector<platform::extractor::SupplyCompletion> supplies;
    std::vector<platform::extractor::FinishCompletion> finishes;
};

} // namespace fryfakes
