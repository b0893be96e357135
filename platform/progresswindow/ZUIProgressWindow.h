#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The system's progress window. Nothing on a simulated device shows it, so it draws nothing:
// each change goes, in order, to a state log under the root that tests read back (volatile,
// gone at a boot). It never waits for a UI layer.
inline constexpr double kZUIDefaultContextLevel = 1000.0;

class ZUIProgressWindow {
public:
    ZUIProgressWindow(int options, double contextLevel, int appearance);
    ZUIProgressWindow(bool progressBarVisible, double level, bool forceInverted);
    ~ZUIProgressWindow();
    ZUIProgressWindow(const ZUIProgressWindow&) = delete;
    ZUIProgressWindow& operator=(const ZUIProgressWindow&) = delete;

    void setVisible(bool visible);
    // Kept within 0...1 (NaN is 0).
    void setProgressValue(float value);

    bool visible() const { return visible_; }
    float progressValue() const { return progress_; }
    // Names this window in the log: its creator's pid and a count.
    const std::string& identifier() const { return identifier_; }

private:
    void record(const std::string& change) const;

    std::string identifier_;
    bool visible_ = false;
    float progress_ = 0.0f;
};

namespace platform::progresswindow {

inline constexpr const char* kStateLogPath = "/.sim/volatile/progresswindow/changes.plist";

// One entry of the log: the window's identifier and its change ("created options=5 level=1000
// appearance=0", "visible 1", "progress 0.25", "closed").
struct ProgressWindowChange {
    std::string window;
    std::string change;
};
std::vector<ProgressWindowChange> recordedProgressWindowChanges();

} // namespace platform::progresswindow
