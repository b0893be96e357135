#pragma once

// The app registry workspaced reads at start, written on a device before it starts.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/support/Device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace prvtest {

// `apps` maps bundle identifiers to their records.
inline void writeWorkspaceStore(const testsupport::Device& device, const platform::Dictionary& apps) {
    const std::string store = device.hostPath(std::string(platform::workspace::kWorkspaceStoreDirectory) + "/" +
                                              platform::workspace::kWorkspaceStoreName);
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(
                    store,
                    platform::Value(platform::Dictionary{{"KnowledgeUUID", platform::Uuid::random().string()},
                                                         {"SequenceNumber", uint64_t(1)},
                                                         {"Applications", apps},
                                                         {"Placeholders", platform::Dictionary{}}}),
                    platform::PropertyListFormat::Binary, 0600)
                    .ok());
}

} // namespace prvtest
