#include "platform/simkernel/KernelClient.h"

#include "platform/simkernel/NotificationPort.h"
#include "platform/simkernel/SimKernelChannel.h"
#include "platform/simkernel/SimKernelProtocol.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace proto = platform::simkernel::protocol;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;
using platform::simkernel::requestCode;
using platform::simkernel::SimKernelChannel;

namespace {

// What a registry object or a user client stands for on this side.
struct ObjectRecord {
    std::string path;      // registry entries
    std::string className; // services and user clients
    // An iterator: the entries still to come.
    std::deque<std::pair<std::string, std::string>> remaining = {};
    bool isIterator = false;
};

class HandleTable {
public:
    uint32_t add(ObjectRecord record) {
        std::lock_guard lock(mutex_);
        uint32_t handle = next_++;
        records_[handle] = std::move(record);
        return handle;
    }
    std::optional<ObjectRecord> find(uint32_t handle) {
        std::lock_guard lock(mutex_);
        auto it = records_.find(handle);
        if (it == records_.end())
            return std::nullopt;
        return it->second;
    }
    // The iterator's next entry, taken from it.
    std::optional<std::pair<std::string, std::string>> takeNext(uint32_t handle) {
        std::lock_guard lock(mutex_);
        auto it = records_.find(handle);
        if (it == records_.end() || !it->second.isIterator || it->second.remaining.empty())
            return std::nullopt;
        auto next = std::move(it->second.remaining.front());
        it->second.remaining.pop_front();
        return next;
    }
    bool remove(uint32_t handle) {
        std::lock_guard lock(mutex_);
        return records_.erase(handle) > 0;
    }

private:
    std::mutex mutex_;
    uint32_t next_ = 0x1003;
    std::map<uint32_t, ObjectRecord> records_;
};

HandleTable& objects() {
    static auto* table = new HandleTable();
    return *table;
}

HandleTable& connects() {
    static auto* table = new HandleTable();
    return *table;
}

// Copies the buffers that the method reads through pointer scalars, and blanks those
// addresses in the scalars that go out.
DKReturn marshalPointers(const std::string& className, uint32_t selector, Array& scalars,
                         Dictionary& buffers) {
    for (const auto& pair : proto::kPointerScalarPairs) {
        if (pair.className != className || pair.selector != selector)
            continue;
        if (pair.addressIndex >= scalars.size() || pair.lengthIndex >= scalars.size())
            continue;
        uint64_t address = scalars[pair.addressIndex].asUInt();
        uint64_t length = scalars[pair.lengthIndex].asUInt();
        if (address == 0)
            continue;
        if (length > proto::kMaxPointerBuffer)
            return kDKReturnBadArgument;
        const auto* bytes = reinterpret_cast<const uint8_t*>(uintptr_t(address));
        buffers[std::to_string(pair.addressIndex)] = Data(bytes, bytes + length);
        scalars[pair.addressIndex] = Value(uint64_t(0));
    }
    return kDKReturnSuccess;
}

DKReturn copyOutputs(const Dictionary& reply, uint64_t* scalarOut, uint32_t* scalarOutCount,
                     void* structOut, size_t* structOutSize) {
    const Value* scalars = nullptr;
    if (auto it = reply.find(proto::kScalars); it != reply.end() && it->second.isArray())
        scalars = &it->second;
    const Value* bytes = nullptr;
    if (auto it = reply.find(proto::kStruct); it != reply.end() && it->second.isData())
        bytes = &it->second;
    size_t scalarCount = scalars ? scalars->asArray().size() : 0;
    size_t byteCount = bytes ? bytes->asData().size() : 0;
    if (scalarCount > (scalarOutCount ? *scalarOutCount : 0))
        return kDKReturnInternalError;
    if (byteCount > (structOutSize ? *structOutSize : 0))
        return kDKReturnInternalError;
    for (size_t i = 0; i < scalarCount; ++i)
        scalarOut[i] = scalars->asArray()[i].asUInt();
    if (scalarOutCount)
        *scalarOutCount = uint32_t(scalarCount);
    if (byteCount > 0)
        std::memcpy(structOut, bytes->asData().data(), byteCount);
    if (structOutSize)
        *structOutSize = byteCount;
    return kDKReturnSuccess;
}

} // namespace

DKReturn DKMasterPort(uint32_t, uint32_t* masterPort) {
    if (!masterPort)
        return kDKReturnBadArgument;
    *masterPort = kDKMasterPortDefault;
    return kDKReturnSuccess;
}

DKObject DKRegistryEntryFromPath(uint32_t, const char* path) {
    if (!path)
        return 0;
    Dictionary reply;
    if (requestCode({{proto::kOp, proto::kOpLookupPath}, {proto::kPath, path}}, &reply) != 0)
        return 0;
    ObjectRecord record{path, {}};
    if (auto it = reply.find(proto::kClass); it != reply.end() && it->second.isString())
        record.className = it->second.asString();
    return objects().add(std::move(record));
}

DKObject DKServiceGetMatchingService(uint32_t, const char* className) {
    if (!className)
        return 0;
    Dictionary reply;
    if (requestCode({{proto::kOp, proto::kOpLookupClass}, {proto::kClass, className}}, &reply) !=
        0)
        return 0;
    return objects().add({platform::getOr<std::string>(reply, proto::kPath, {}), className});
}

DKObject DKServiceWaitForMatchingService(const char* className, platform::Clock::Duration timeout) {
    auto deadline = platform::Clock::deadline(timeout);
    for (;;) {
        if (DKObject service = DKServiceGetMatchingService(kDKMasterPortDefault, className))
            return service;
        if (platform::Clock::now() >= deadline)
            return 0;
        // A short real poll; the wait itself is bounded on the platform clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void DKObjectRelease(DKObject object) {
    objects().remove(object);
}

bool DKObjectConformsTo(DKObject object, const char* className) {
    auto record = objects().find(object);
    return record && className && !record->isIterator && record->className == className;
}

DKReturn DKRegistryEntryCreateIterator(DKObject entry, const char* plane, uint32_t options,
                                       DKIterator* iterator) {
    if (!iterator || !plane || std::strcmp(plane, kDKServicePlane) != 0)
        return kDKReturnBadArgument;
    auto record = objects().find(entry);
    if (!record || record->path.empty())
        return kDKReturnBadArgument;
    Dictionary reply;
    if (DKReturn code = requestCode({{proto::kOp, proto::kOpChildren},
                                     {proto::kPath, record->path},
                                     {proto::kRecursive,
                                      (options & kDKRegistryIterateRecursively) != 0}},
                                    &reply))
        return code;
    ObjectRecord walk;
    walk.isIterator = true;
    if (auto* entries = platform::get<Array>(reply, proto::kEntries)) {
        for (const Value& e : *entries) {
            if (!e.isDictionary())
                continue;
            walk.remaining.emplace_back(
                platform::getOr<std::string>(e.asDictionary(), proto::kPath, {}),
                platform::getOr<std::string>(e.asDictionary(), proto::kClass, {}));
        }
    }
    *iterator = objects().add(std::move(walk));
    return kDKReturnSuccess;
}

DKReturn DKRegistryEntryGetChildIterator(DKObject entry, const char* plane, DKIterator* iterator) {
    return DKRegistryEntryCreateIterator(entry, plane, 0, iterator);
}

DKObject DKIteratorNext(DKIterator iterator) {
    auto next = objects().takeNext(iterator);
    if (!next)
        return 0;
    return objects().add({std::move(next->first), std::move(next->second)});
}

std::optional<Value> DKRegistryEntryCreateProperty(DKObject entry, const std::string& name) {
    auto record = objects().find(entry);
    if (!record || record->path.empty())
        return std::nullopt;
    Dictionary reply;
    if (requestCode({{proto::kOp, proto::kOpGetProperty},
                     {proto::kPath, record->path},
                     {proto::kName, name}},
                    &reply) != 0)
        return std::nullopt;
    auto it = reply.find(proto::kValue);
    if (it == reply.end())
        return std::nullopt;
    return it->second;
}

DKReturn DKRegistryEntrySetProperty(DKObject entry, const std::string& name, const Value& value) {
    auto record = objects().find(entry);
    if (!record || record->path.empty())
        return kDKReturnBadArgument;
    if (!value.isString() && !value.isData())
        return kDKReturnBadArgument;
    return requestCode({{proto::kOp, proto::kOpSetProperty},
                        {proto::kPath, record->path},
                        {proto::kName, name},
                        {proto::kValue, value}});
}

DKReturn DKServiceOpen(DKObject service, uint32_t type, DKConnect* connect) {
    if (!connect)
        return kDKReturnBadArgument;
    auto record = objects().find(service);
    if (!record || record->className.empty())
        return kDKReturnBadArgument;
    if (type != 0)
        return kDKReturnUnsupported;
    DKReturn code = requestCode({{proto::kOp, proto::kOpOpen}, {proto::kClass, record->className}});
    if (code != 0)
        return code;
    *connect = connects().add({{}, record->className});
    return kDKReturnSuccess;
}

DKReturn DKServiceClose(DKConnect connect) {
    return connects().remove(connect) ? kDKReturnSuccess : kDKReturnBadArgument;
}

DKReturn DKConnectCallMethod(DKConnect connect, uint32_t selector, const uint64_t* scalarIn,
                             uint32_t scalarInCount, const void* structIn, size_t structInSize,
                             uint64_t* scalarOut, uint32_t* scalarOutCount, void* structOut,
                             size_t* structOutSize) {
    auto record = connects().find(connect);
    if (!record)
        return kDKReturnBadArgument;
    if (scalarInCount > proto::kMaxScalars || (scalarInCount > 0 && !scalarIn))
        return kDKReturnBadArgument;
    if (structInSize > proto::kMaxStructIn || (structInSize > 0 && !structIn))
        return kDKReturnBadArgument;
    uint32_t scalarCapacity = scalarOutCount ? *scalarOutCount : 0;
    size_t structCapacity = structOutSize ? *structOutSize : 0;
    if ((scalarCapacity > 0 && !scalarOut) || (structCapacity > 0 && !structOut))
        return kDKReturnBadArgument;

    Array scalars;
    for (uint32_t i = 0; i < scalarInCount; ++i)
        scalars.emplace_back(uint64_t(scalarIn[i]));
    Dictionary buffers;
    if (DKReturn code = marshalPointers(record->className, selector, scalars, buffers))
        return code;
    const auto* in = static_cast<const uint8_t*>(structIn);
    Dictionary message{
        {proto::kOp, proto::kOpCall},
        {proto::kClass, record->className},
        {proto::kSelector, uint64_t(selector)},
        {proto::kScalars, std::move(scalars)},
        {proto::kStruct, Data(in, in + structInSize)},
        {proto::kBuffers, std::move(buffers)},
        {proto::kScalarOutCapacity, uint64_t(scalarCapacity)},
        {proto::kStructOutCapacity, uint64_t(std::min(structCapacity, proto::kMaxStructOut))}};
    Dictionary reply;
    if (DKReturn code = requestCode(std::move(message), &reply))
        return code;
    return copyOutputs(reply, scalarOut, scalarOutCount, structOut, structOutSize);
}

DKReturn DKConnectSetNotificationPort(DKConnect connect, uint32_t type,
                                      const platform::simkernel::NotificationPort& port,
                                      uint32_t reference) {
    auto record = connects().find(connect);
    if (!record)
        return kDKReturnBadArgument;
    if (type != 0)
        return kDKReturnUnsupported;
    return requestCode({{proto::kOp, proto::kOpSetPort},
                        {proto::kClass, record->className},
                        {proto::kPort, port.name()},
                        {proto::kReference, uint64_t(reference)}});
}
