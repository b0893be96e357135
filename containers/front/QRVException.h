#pragma once

#include <string>
#include <vector>

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/Error.h"

// Exceptions caught inside operations: error 40, and on an internal build the end of the
// daemon with a crash report.
namespace crated {

// What is known of a caught exception.
struct QRVExceptionInfo {
    std::string name;   // the exception's type
    std::string reason; // its what() text
    std::vector<std::string> callStackSymbols;

    // Text for "%@": "name: reason".
    std::string description() const;
};

// The exception in flight; call only inside a catch block.
QRVExceptionInfo QRVExceptionInfoForCurrentException();

// The report text of QRVCrashOnException.
std::string QRVCrashReportText(const QRVExceptionInfo& exception);

// Leaves the report as the process's crash message and aborts. A second thread that crashes
// at the same time waits for the first.
[[noreturn]] void QRVCrashOnException(const QRVExceptionInfo& exception);

// Error 40 "Got exception: %@ : %@" (logged) for the exception and its call stack.
platform::Error QRVErrorForException(const char* function, int line,
                                     const QRVExceptionInfo& exception);

// For the catch block of an operation: error 40 "Got exception: %@ : %@" (logged) for the
// exception in flight. On an internal build the daemon ends here with the crash report; else
// the caller releases its locks and returns the error.
platform::Error QRVErrorForCurrentException(const char* function, int line);

// Runs body under a catch of any exception: error 40 (logged) and `failed`, or on an internal
// build the exception goes on up.
template <class R, class Fn>
R QRVCatchingExceptions(const char* function, platform::Error* error, R failed, Fn&& body) {
    try {
        return body();
    } catch (...) {
        platform::Error made =
            QRVErrorForException(function, __LINE__, QRVExceptionInfoForCurrentException());
        if (QDGetBoolAnswer("InternalBuild"))
            throw;
        platform::setError(error, made);
        return failed;
    }
}

} // namespace crated
