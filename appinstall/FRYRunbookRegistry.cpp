#include "appinstall/FRYRunbookRegistry.h"

#include "platform/workspace/RNApplicationWorkspace.h"

namespace appinstall {

namespace ws = platform::workspace;

namespace {

class WorkspaceRegistry final : public FRYRunbookRegistry {
public:
    bool getKnowledgeUUID(platform::Uuid* uuid) override {
        uint64_t sequenceNumber = 0;
        return workspace().getKnowledgeUUID(uuid, &sequenceNumber);
    }
    void enumerateBundlesOfType(int64_t type, const ProxyBlock& block) override {
        workspace().enumerateBundlesOfType(type, block);
    }
    std::shared_ptr<ws::RNApplicationProxy> applicationProxyForIdentifier(const std::string& bundleID,
                                                                          bool placeholder) override {
        return workspace().applicationProxyForIdentifier(bundleID, placeholder);
    }
    bool applicationIsInstalled(const std::string& bundleID) override {
        return workspace().applicationIsInstalled(bundleID);
    }

private:
    static ws::RNApplicationWorkspace& workspace() { return ws::RNApplicationWorkspace::defaultWorkspace(); }
};

} // namespace

std::shared_ptr<FRYRunbookRegistry> FRYRunbookRegistry::platformRegistry() {
    return std::make_shared<WorkspaceRegistry>();
}

} // namespace appinstall
