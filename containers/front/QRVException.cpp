/*
 * Captures the exception being handled as a name, reason and stack, and turns that into an error
 * or a crash. QRVErrorForCurrentException does both steps from inside a catch block, and on an
 * internal build it aborts with the report instead of returning. Code that already holds the
 * captured details can go straight to the error or the crash.
 */
#include "containers/front/QRVException.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <typeinfo>

#include "containers/front/QRVError.h"
#include "platform/crashreport/CrashReport.h"
#include "platform/devinfo/DeviceInformation.h"

namespace crated {

static std::string demangled(const char* name) {
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter; a name it rejects is
    // returned unchanged.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

static std::vector<std::string> currentCallStackSymbols() {
    void* frames[64];
    int count = backtrace(frames, 64);
    // The array and its strings are one malloc block, so a single free releases both. A null
    // result gives an empty list.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    std::vector<std::string> lines;
    for (int i = 0; symbols && i < count; ++i)
        lines.emplace_back(symbols.get()[i]);
    return lines;
}

static std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

std::string QRVExceptionInfo::description() const {
    return reason.empty() ? name : name + ": " + reason;
}

// Call this only while an exception is being handled: with none, the bare throw ends in
// std::terminate. The stack recorded is the handler's, since the throwing frames are already
// unwound.
QRVExceptionInfo QRVExceptionInfoForCurrentException() {
    QRVExceptionInfo info;
    info.callStackSymbols = currentCallStackSymbols();
    std::type_info* type = abi::__cxa_current_exception_type();
    info.name = type ? demangled(type->name()) : "";
    try {
        // Rethrowing gives access to the object by type; one not derived from std::exception
        // leaves the reason empty.
        throw;
    } catch (const std::exception& e) {
        info.reason = e.what();
    } catch (...) {
    }
    return info;
}

std::string QRVCrashReportText(const QRVExceptionInfo& exception) {
    std::string text = "** INTERNAL ERROR: Uncaught Exception **\nException: ";
    char threadName[64] = {};
    if (pthread_getname_np(pthread_self(), threadName, sizeof threadName) == 0 && threadName[0])
        text += std::string("<") + threadName + "> ";
    if (!exception.name.empty())
        text += exception.name + ": ";
    text += exception.reason;
    text += "\nStack:\n";
    text += joined(exception.callStackSymbols);
    return text;
}

void QRVCrashOnException(const QRVExceptionInfo& exception) {
    std::string text = QRVCrashReportText(exception);
    // Never unlocked: a second crashing thread waits here until the process is gone.
    static std::mutex* crashMutex = new std::mutex();
    crashMutex->lock();
    // Set under the lock, so a second crashing thread cannot replace the first one's report.
    platform::crashreport::setCrashMessage(text);
    std::abort();
}

platform::Error QRVErrorForException(const char* function, int line,
                                     const QRVExceptionInfo& exception) {
    return QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorException, nullptr, nullptr, 1,
                          "Got exception: %@ : %@", exception.description(),
                          joined(exception.callStackSymbols));
}

platform::Error QRVErrorForCurrentException(const char* function, int line) {
    QRVExceptionInfo exception = QRVExceptionInfoForCurrentException();
    platform::Error error = QRVErrorForException(function, line, exception);
    // Tested after the error is built, so the exception is logged even when the process aborts
    // here.
    if (QDGetBoolAnswer("InternalBuild"))
        QRVCrashOnException(exception);
    return error;
}

} // namespace crated
