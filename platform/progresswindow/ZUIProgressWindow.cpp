#include "platform/progresswindow/ZUIProgressWindow.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

using platform::progresswindow::kStateLogPath;

platform::RecordFile stateLog() {
    std::string path = platform::DevicePath(kStateLogPath);
    return platform::RecordFile(path, path + ".lock", 0644,
                                platform::RecordFile::Durability::Volatile);
}

std::string nextIdentifier() {
    static std::atomic<unsigned> count{0};
    return std::to_string(::getpid()) + "-" + std::to_string(++count);
}

// Short and exact for the levels and fractions callers use ("1000", "0.25").
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

ZUIProgressWindow::ZUIProgressWindow(int options, double contextLevel, int appearance)
    : identifier_(nextIdentifier()) {
    record("created options=" + std::to_string(options) + " level=" + number(contextLevel) +
           " appearance=" + std::to_string(appearance));
}

ZUIProgressWindow::ZUIProgressWindow(bool progressBarVisible, double level, bool forceInverted)
    : identifier_(nextIdentifier()) {
    record(std::string("created progressBar=") + (progressBarVisible ? "1" : "0") +
           " level=" + number(level) + " inverted=" + (forceInverted ? "1" : "0"));
}

ZUIProgressWindow::~ZUIProgressWindow() {
    record("closed");
}

void ZUIProgressWindow::setVisible(bool visible) {
    visible_ = visible;
    record(std::string("visible ") + (visible ? "1" : "0"));
}

void ZUIProgressWindow::setProgressValue(float value) {
    // NaN fails the comparison: 0.
    progress_ = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    record("progress " + number(progress_));
}

void ZUIProgressWindow::record(const std::string& change) const {
    stateLog().update([&](platform::Value& changes) {
        if (!changes.isArray())
            changes = platform::Array{};
        changes.asArray().push_back(
            platform::Dictionary{{"Window", identifier_}, {"Change", change}});
        return true;
    });
}

namespace platform::progresswindow {

std::vector<ProgressWindowChange> recordedProgressWindowChanges() {
    std::vector<ProgressWindowChange> changes;
    Value log = stateLog().read();
    if (!log.isArray())
        return changes;
    for (const Value& entry : log.asArray()) {
        auto text = [&](const char* key) {
            const Value* v = entry.find(key);
            return v && v->isString() ? v->asString() : std::string();
        };
        changes.push_back({text("Window"), text("Change")});
    }
    return changes;
}

} // namespace platform::progresswindow
