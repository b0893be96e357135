#include "keybag/launch/LVServiceDefinition.h"

#include "keybag/front/LVNotificationPort.h"
#include "keybag/front/LVStartup.h"
#include "keybag/front/LVTUBEProtocol.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "keybag/sessions/RDProtocols.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/Protocol.h"

#include <filesystem>

namespace lockvaultd {

using platform::Dictionary;

// Every name the daemon serves; the notification port is one too, so the key store's messages
// wait in its socket while the daemon restarts.
static Dictionary services() {
    return Dictionary{{kLVTUBEServiceName, true},
                      {kRDServiceName, true},
                      {kLVUserLookupServiceName, true},
                      {kLVNotificationPortName, true}};
}

// The kernel posts the first unlock under the event's own name.
static Dictionary launchEvents() {
    return Dictionary{
        {kLVNotificationMatchingStream,
         Dictionary{{kLVFirstUnlockEvent, Dictionary{{"Notification", kLVFirstUnlockEvent}}}}}};
}

Dictionary LVServiceDefinition(const std::string& program) {
    // Never idle-exits: the daemon has no stop state, so it runs from boot and comes back
    // whenever it ends.
    return Dictionary{{"Identifier", kLVServiceLabel}, {"Executable", program},
                      {"Services", services()},        {"WakeEvents", launchEvents()},
                      {"StartOnRequest", false},       {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string LVBuiltProgramPath() {
    return LOCKVAULTD_PROGRAM_PATH;
}

platform::Status LVInstallServiceDefinition(const std::string& hostRoot) {
    const std::string directory = hostRoot + platform::svcmgr::protocol::kDefinitionsDevicePath;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec)
        return platform::Error::posix(ec.value(), "cannot make " + directory);
    return platform::writePropertyListFile(
        directory + "/" + kLVServiceLabel + ".plist",
        platform::Value(LVServiceDefinition(LVBuiltProgramPath())),
        platform::PropertyListFormat::Xml);
}

} // namespace lockvaultd
