#include "installhelper/utilities/ZEStringAdditions.h"

#include <gtest/gtest.h>

namespace {

TEST(ZEStringAdditions, StringWithFileSystemRepresentation) {
    EXPECT_EQ(installhelper::stringWithFileSystemRepresentation("/var/x/abc", 6), "/var/x");
    EXPECT_EQ(installhelper::stringWithFileSystemRepresentation("/var/x"), "/var/x");
}

} // namespace
