#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Power-management assertions. This device has no power manager: the calls record what is
// held so tests can see when an assertion is taken and released.
namespace platform::nearfield {

struct PowerAssertionRecord {
    uint32_t id = 0;
    std::string type;
    int level = 0;
    std::string name;
};

// True and an id on success.
bool createPowerAssertion(const std::string& type, int level, const std::string& name,
                          uint32_t* id);
bool releasePowerAssertion(uint32_t id);

std::vector<PowerAssertionRecord> heldPowerAssertions();
// How many assertions were ever created in this process.
uint64_t createdPowerAssertionCount();
// Makes the next creates or releases fail (tests).
void setPowerAssertionFailuresForTesting(bool failCreate, bool failRelease);
void resetPowerAssertionsForTesting();

} // namespace platform::nearfield
