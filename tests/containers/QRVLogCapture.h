#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "containers/front/QRVLog.h"
#include "tests/support/TempDir.h"

namespace cratedtest {

// Points the daemon's log at a temporary file for the life of the object.
class QRVLogCapture {
public:
    explicit QRVLogCapture(int level = crated::kQRVLogLevelNotice) {
        handle_ = QLLogOpen("com.velbin.crated", level);
        if (handle_ && QLLogEnableDiskLogging(handle_, path(), 1, 0))
            crated::QRVSetLogHandle(handle_);
    }
    ~QRVLogCapture() {
        crated::QRVSetLogHandle(nullptr);
        if (handle_)
            QLLogClose(handle_);
    }
    QRVLogCapture(const QRVLogCapture&) = delete;
    QRVLogCapture& operator=(const QRVLogCapture&) = delete;

    bool ready() const { return handle_ && crated::QRVLogHandle() == handle_; }
    std::string path() const { return dir_.file("crated.log"); }
    std::string text() const {
        std::ifstream in(path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool contains(const std::string& fragment) const {
        return text().find(fragment) != std::string::npos;
    }

private:
    testsupport::TempDir dir_{"qrvlog"};
    QLLogHandle* handle_ = nullptr;
};

} // namespace cratedtest
