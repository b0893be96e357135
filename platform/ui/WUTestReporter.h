#pragma once

#include <string>

namespace platform::ui {

// Where the toolkit's built-in performance tests report: the application, which sets itself
// as the one reporter of the process.
class WUTestReporter {
public:
    virtual ~WUTestReporter() = default;
    virtual void reportStarted(const std::string& name) = 0;
    virtual void reportFinished(const std::string& name) = 0;
    virtual void reportFailed(const std::string& name, const std::string& failure) = 0;

    // Null when no application runs.
    static WUTestReporter* shared();
    static void setShared(WUTestReporter* reporter);
};

} // namespace platform::ui
