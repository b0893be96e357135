#include "platform/mediaservices/JTRWeakLink.h"

#include "platform/foundation/DevicePath.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace {

// Loaded modules stay loaded, as symbols handed out point into them; a failed load is tried
// again next time, so a framework installed later is found.
void* frameworkHandle(const std::string& framework) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    if (framework.empty() || framework.find('/') != std::string::npos || framework == "..")
        return nullptr;
    std::string path = platform::DevicePath(JTRFrameworkPath(framework));
    std::lock_guard lock(mutex);
    auto found = loaded.find(path);
    if (found != loaded.end())
        return found->second;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        loaded.emplace(path, handle);
    return handle;
}

} // namespace

std::string JTRFrameworkPath(const std::string& framework) {
    return "/System/Library/PrivateFrameworks/" + framework + ".framework/" + framework;
}

bool JTRFrameworkExists(const std::string& framework) {
    return frameworkHandle(framework) != nullptr;
}

void* JTRWeakLinkSymbol(const std::string& symbol, const std::string& framework) {
    void* handle = frameworkHandle(framework);
    return handle ? ::dlsym(handle, symbol.c_str()) : nullptr;
}

std::optional<std::string> JTRWeakLinkStringConstant(const std::string& symbol,
                                                     const std::string& framework) {
    auto* constant = static_cast<const char* const*>(JTRWeakLinkSymbol(symbol, framework));
    if (!constant || !*constant)
        return std::nullopt;
    return std::string(*constant);
}
