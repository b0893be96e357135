#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace workspaced {

// A container crated made or found.
struct WSContainer {
    platform::Uuid uuid;
    std::string path;
    uint64_t containerClass = 0;
    uint32_t userId = 0;
    bool existed = false;   // found rather than made by the call that answered it
    bool transient = false; // a temporary container, not yet made live
};

// The container-manager commands an install and an uninstall need, each a request to the
// running crated. Codes are crated's; 1 is success.
class WSContainerClient {
public:
    static constexpr uint64_t kSuccess = 1;
    static constexpr uint64_t kNoReply = 1000;

    static constexpr uint64_t kBundleApplication = 1;
    static constexpr uint64_t kDataApplication = 2;
    static constexpr uint64_t kDataPlugin = 4;
    static constexpr uint32_t kInstallerUser = 33;
    static constexpr uint32_t kMobileUser = 1;

    std::optional<WSContainer> create(const std::string& identifier, uint64_t containerClass,
                                      uint32_t user, bool transient, uint64_t* code);
    std::optional<WSContainer> lookup(const std::string& identifier, uint64_t containerClass,
                                      uint32_t user, uint64_t* code);
    // Identifier and UUID of every container of the class and user.
    std::optional<std::vector<std::pair<std::string, platform::Uuid>>>
    containersOfClass(uint64_t containerClass, uint32_t user, bool transient, uint64_t* code);
    // Makes a temporary container live, in the place of `old` when there is one.
    uint64_t promote(const WSContainer& temporary, const std::string& identifier,
                     const std::optional<WSContainer>& old);
    uint64_t stageForDeletion(const WSContainer& container, const std::string& identifier);
    uint64_t deleteContainer(const WSContainer& container, const std::string& identifier);
    uint64_t deleteContent(const WSContainer& container, const std::string& identifier);
    uint64_t recreateDefaultStructure(const WSContainer& container, const std::string& identifier);
    uint64_t processCodeSigningInfo(const std::string& identifier, const platform::Dictionary& info,
                                    const platform::Dictionary& options);
    uint64_t invalidateCodeSigningInfo();
    uint64_t setDataProtection(const std::string& identifier, uint64_t containerClass,
                               int64_t protectionClass, bool isThirdParty);
    // Group identifier -> path, the groups made as the signing record asks.
    std::optional<platform::Dictionary> groupContainers(const std::string& identifier,
                                                        uint64_t* code);

private:
    std::optional<platform::Dictionary> request(platform::Dictionary message, uint64_t* code);
};

} // namespace workspaced
