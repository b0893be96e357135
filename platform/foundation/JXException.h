#pragma once

#include <exception>
#include <string>
#include <vector>

namespace platform {

// The platform's exception: a name, a reason and the call stack where it was raised. Request
// handlers that the Parts say catch exceptions catch this one (and std::exception); it never
// crosses a queue or a module boundary.
class JXException : public std::exception {
public:
    JXException(std::string name, std::string reason);

    static constexpr const char* kInternalInconsistencyException =
        "JXInternalInconsistencyException";
    static constexpr const char* kInvalidArgumentException = "JXInvalidArgumentException";

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    // One line a frame, captured when it was made.
    const std::vector<std::string>& callStackSymbols() const { return callStackSymbols_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string name_;
    std::string reason_;
    std::vector<std::string> callStackSymbols_;
};

} // namespace platform
