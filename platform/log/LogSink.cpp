/*
 * Holds the process-wide state the logs share: a mutex-guarded slot for one test sink, the switch
 * for copying lines to stderr, and a cached process id. A log builds its text from the timestamp,
 * process name and id, sends it to stderr, then hands a structured LogLine to the sink.
 */
#include "platform/log/LogSink.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <errno.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace platform::log {

namespace {

std::mutex& sinkMutex() {
    // Allocated once and never freed, so a line logged while static objects are being destroyed
    // still finds a live mutex.
    static auto* m = new std::mutex;
    return *m;
}

// Shared, so a line in flight keeps the sink it started with while another thread swaps it.
std::shared_ptr<const TestSink>& sinkSlot() {
    static auto* slot = new std::shared_ptr<const TestSink>;
    return *slot;
}

std::atomic<bool> gLinesToStandardError{true};

} // namespace

void setLinesToStandardError(bool copied) {
    gLinesToStandardError = copied;
}

bool linesToStandardError() {
    return gLinesToStandardError;
}

void writeToStandardError(const std::string& line) {
    if (!gLinesToStandardError)
        return;
    // One write, so concurrent lines stay whole.
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

void setTestSink(TestSink sink) {
    // An empty function becomes a null pointer, which emitToTestSink skips; wrapped, it would
    // throw when called.
    auto next = sink ? std::make_shared<const TestSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(next);
}

void emitToTestSink(const LogLine& line) {
    std::shared_ptr<const TestSink> sink;
    {
        // The lock covers the copy alone. The sink runs unlocked, so it may call setTestSink
        // itself without deadlocking.
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink)
        (*sink)(line);
}

std::string logTimestamp() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    time_t secs = std::chrono::system_clock::to_time_t(now);
    struct tm tm {};
    localtime_r(&secs, &tm);
    char buf[48];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    // Overwrites strftime's terminator at buf + n: 1234 ms past the epoch leaves 234, written as
    // ".234".
    std::snprintf(buf + n, sizeof buf - n, ".%03d", int(ms.count()));
    return buf;
}

std::string processName() {
    return program_invocation_short_name;
}

namespace {

std::atomic<pid_t> gProcessIdentifier{0};

void forgetProcessIdentifier() {
    gProcessIdentifier = 0;
}

} // namespace

pid_t processIdentifier() {
    pid_t pid = gProcessIdentifier.load(std::memory_order_relaxed);
    if (pid != 0)
        return pid;
    // The handler zeroes the cache in a forked child. If registering it fails, nothing is cached
    // and each call asks getpid.
    static const bool watched = [] {
        return ::pthread_atfork(nullptr, nullptr, forgetProcessIdentifier) == 0;
    }();
    pid = ::getpid();
    if (watched)
        gProcessIdentifier.store(pid, std::memory_order_relaxed);
    return pid;
}

} // namespace platform::log
