#include "tools/watch/RestoreKeybag.h"

#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/server/SimKernelServer.h"

#include <memory>
#include <sys/stat.h>

namespace watch {

namespace {

constexpr const char* kRestoreDomain = "com.velbin.watch.restore";

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A kernel of this root serves its socket (every service name is a socket there); without the
// socket there is none to ask.
bool kernelRunning() {
    std::string socket = platform::DevicePath(std::string("/private/var/run/tube/") +
                                              platform::simkernel::kSimKernelServiceName);
    return exists(socket) && platform::simkernel::isRunning();
}

} // namespace

platform::Status restoreSystemKeybag(const std::string& root) {
    platform::setDeviceRoot(root);
    std::string file =
        std::string(lockvaultd::kLVKeyBagDirectory) + "/" + lockvaultd::kLVSystemBagName + ".kb";
    if (exists(platform::DevicePath(file)))
        return {};
    std::shared_ptr<platform::simkernel::SimKernelServer> kernel;
    if (!kernelRunning()) {
        auto server = platform::simkernel::SimKernelServer::start();
        if (!server)
            return server.error();
        kernel = *server;
    }
    auto bag = platform::simkernel::makeSystemKeybagForRestore();
    platform::Status status;
    if (!bag) {
        status = bag.error();
    } else {
        platform::Dictionary dictionary{{lockvaultd::kLVKeyBagKeysKey, platform::Value(*bag)}};
        int code = lockvaultd::LVSaveKeyBag(
            dictionary, lockvaultd::kLVKeyBagDirectory, lockvaultd::kLVSystemBagLocker,
            lockvaultd::kLVSystemBagName, lockvaultd::kLVSaveRollWipeKey);
        if (code != 0)
            status = platform::Error::withDescription(kRestoreDomain, code,
                                                      "cannot write the system keybag");
    }
    if (kernel)
        kernel->stop();
    return status;
}

} // namespace watch
