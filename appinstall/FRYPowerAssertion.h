#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace appinstall {

// Keeps the watch from idle sleep while it lives.
class FRYPowerAssertion {
public:
    // Null when the assertion cannot be taken. A timeout of 0 lasts until release.
    static std::unique_ptr<FRYPowerAssertion> initWithName(const std::string& name,
                                                           const std::string& description,
                                                           uint64_t timeoutSeconds);
    ~FRYPowerAssertion();
    FRYPowerAssertion(const FRYPowerAssertion&) = delete;
    FRYPowerAssertion& operator=(const FRYPowerAssertion&) = delete;

    uint32_t assertion() const { return assertion_; }

private:
    explicit FRYPowerAssertion(uint32_t assertion) : assertion_(assertion) {}

    uint32_t assertion_ = 0;
};

} // namespace appinstall
