#pragma once

// grantd as a service of a test device, with its home made ready.
#include "consent/launch/PRVServiceDefinition.h"
#include "tests/support/Device.h"

#include <gtest/gtest.h>

namespace prvtest {

// `changes` replace keys of the shipped definition.
inline void addGrantd(testsupport::Device& device, const platform::Dictionary& changes = {}) {
    auto definition = grantd::PRVServiceDefinition(grantd::PRVBuiltProgramPath(), device.root());
    for (const auto& [key, value] : changes)
        definition[key] = value;
    ASSERT_TRUE(device.addService(definition).ok());
    ASSERT_TRUE(grantd::PRVPrepareHome(device.root()).ok());
}

} // namespace prvtest
