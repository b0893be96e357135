#pragma once

// grantd as a service of a test device, with its home made ready.
#include "consent/launch/PRVServiceDefinition.h"
#include "tests/support/Device.h"

#include <gtest/gtest.h>

namespace prvtest {

inline void addGrantd(testsupport::Device& device) {
    ASSERT_TRUE(
        device
            .addService(grantd::PRVServiceDefinition(grantd::PRVBuiltProgramPath(), device.root()))
            .ok());
    ASSERT_TRUE(grantd::PRVPrepareHome(device.root()).ok());
}

} // namespace prvtest
