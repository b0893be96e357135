/*
 * Turns the paired phones and the active one into a property list and back, and hands out a
 * directory per pairing. Loading is forgiving: an unreadable file gives empty contents and a
 * damaged entry is left out, so one bad record does not cost the others. Saving writes the whole
 * contents again. Nothing is cached and no lock is taken here, so callers must order their own
 * loads and saves.
 */
#include "platform/hop/daemon/HOPPairingStore.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPDirectory.h"

#include <cerrno>
#include <filesystem>

namespace hopd {

using platform::Array;
using platform::Dictionary;
using platform::Value;

static std::string stringAt(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.asString() : std::string();
}

static Value pairingValue(const HOPPairing& p) {
    return Dictionary{{"pairingID", p.pairingID},
                      {"name", p.name},
                      {"bluetoothID", p.bluetoothID},
                      {"properties", p.properties},
                      {"fingerprint", p.fingerprint}};
}

// A stored entry, unless it is damaged (an identifier that is no UUID never names a directory).
static std::optional<HOPPairing> pairingFrom(const Value& v) {
    if (!v.isDictionary())
        return std::nullopt;
    const Dictionary& d = v.asDictionary();
    HOPPairing p{stringAt(d, "pairingID"), stringAt(d, "name"), stringAt(d, "bluetoothID"), {},
                 stringAt(d, "fingerprint")};
    if (!platform::Uuid::parse(p.pairingID))
        return std::nullopt;
    // Missing or mistyped properties leave an empty dictionary; unlike a bad identifier, they do
    // not drop the entry.
    if (auto it = d.find("properties"); it != d.end() && it->second.isDictionary())
        p.properties = it->second.asDictionary();
    return p;
}

HOPPairingStore::Contents HOPPairingStore::load() {
    Contents out;
    auto plist = platform::readPropertyListFile(platform::DevicePath(platform::hop::kHOPRegistryPath));
    if (!plist.ok() || !plist->isDictionary())
        return out;
    const Dictionary& d = plist->asDictionary();
    if (auto it = d.find("pairings"); it != d.end() && it->second.isArray())
        for (const auto& entry : it->second.asArray())
            if (auto p = pairingFrom(entry))
                out.pairings[p->pairingID] = *p;
    out.active = stringAt(d, "active");
    // The active identifier must name a loaded pairing: with A stored and B active, the result
    // holds A and no active phone.
    if (!out.pairings.count(out.active))
        out.active.clear();
    return out;
}

platform::Status HOPPairingStore::save(const Contents& contents) {
    const std::string path = platform::DevicePath(platform::hop::kHOPRegistryPath);
    // Taking the error code keeps a failure from throwing; the status returned is the write's
    // alone.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    Array pairings;
    for (const auto& [id, p] : contents.pairings)
        pairings.push_back(pairingValue(p));
    return platform::writePropertyListFile(
        path, Value(Dictionary{{"pairings", pairings}, {"active", contents.active}}),
        platform::PropertyListFormat::Binary, 0600);
}

platform::Result<std::string> HOPPairingStore::storeDirectory(const std::string& pairingID) {
    // The identifier becomes a path component, so one such as "../x" gets EINVAL before a path is
    // built.
    if (!platform::Uuid::parse(pairingID))
        return platform::Error::posix(EINVAL, "not a pairing identifier");
    const std::string devicePath = std::string(platform::hop::kHOPPairingStoreDirectory) + "/" + pairingID;
    if (auto dir = HOPDirectory::open(devicePath); !dir.ok())
        return dir.error();
    return platform::DevicePath(devicePath);
}

} // namespace hopd
