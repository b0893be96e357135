/*
 * Stores, loads, lists and wipes small byte blobs, one file per locker id, for calls dispatched on
 * their selector. Nothing is cached: a load reads the file again, and the directory is made by a
 * store, also after efface() has removed it.
 */
#include "platform/simkernel/server/EffaceableStorage.h"

#include "platform/foundation/AtomicFile.h"

#include <cstdio>
#include <filesystem>

namespace platform::simkernel {

std::string EffaceableStorage::lockerPath(uint32_t locker) const {
    // Room for eight hex digits and the terminating NUL: locker 0x1f becomes "0000001f".
    char name[9];
    std::snprintf(name, sizeof(name), "%08x", locker);
    return directory_ + "/" + name;
}

MethodResult EffaceableStorage::call(const MethodCall& call) {
    if (call.selector == kEffaceableMethodLoad)
        return load(call);
    if (call.selector == kEffaceableMethodStore)
        return store(call);
    if (call.selector == 0)
        return {};
    return MethodResult{kDKReturnUnsupported, {}, {}};
}

MethodResult EffaceableStorage::load(const MethodCall& call) {
    if (call.scalars.empty())
        return MethodResult{kDKReturnBadArgument, {}, {}};
    auto bytes = readFile(lockerPath(uint32_t(call.scalars[0])), kMaxLockerSize);
    if (!bytes)
        return MethodResult{kDKReturnNotFound, {}, {}};
    // The blob is handed over whole or not at all; a buffer that is too short gets the overrun
    // code and no bytes.
    if (bytes->size() > call.structOutCapacity)
        return MethodResult{kDKReturnOverrun, {}, {}};
    std::vector<uint64_t> scalars;
    if (call.scalarOutCapacity > 0)
        scalars.push_back(0);
    return MethodResult{kDKReturnSuccess, std::move(scalars), Data(bytes->begin(), bytes->end())};
}

MethodResult EffaceableStorage::store(const MethodCall& call) {
    if (call.scalars.empty() || call.structIn.empty() || call.structIn.size() > kMaxLockerSize)
        return MethodResult{kDKReturnBadArgument, {}, {}};
    std::error_code ec;
    // An error here is not reported by itself: without the directory the write below fails, and
    // that gives the internal error.
    std::filesystem::create_directories(directory_, ec);
    std::string bytes(call.structIn.begin(), call.structIn.end());
    if (!writeFileAtomically(lockerPath(uint32_t(call.scalars[0])), bytes, 0600))
        return MethodResult{kDKReturnInternalError, {}, {}};
    return {};
}

void EffaceableStorage::efface() {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
}

Dictionary EffaceableStorage::describe() const {
    Dictionary lockers;
    std::error_code ec;
    // With an error code passed in, a missing directory yields the end iterator, so a wiped or
    // never used storage is described as empty.
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec))
        if (entry.is_regular_file(ec))
            lockers[entry.path().filename().string()] = uint64_t(entry.file_size(ec));
    return lockers;
}

} // namespace platform::simkernel
