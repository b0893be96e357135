/*
 * Gives the simulated-kernel tests their fixture and their client. SetUp builds and boots a device
 * root, makes it current and serves the kernel from it; restartKernel and bootDevice reuse that
 * root, so what its files hold can carry over. UserClient owns one connection, and its key-store
 * helpers pack their arguments into 64-bit scalars and go through call, which hands back the
 * return code with the outputs cut to the reported sizes.
 */
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"

#include <filesystem>

namespace sk = platform::simkernel;

namespace simkerneltest {

void SimKernelTest::SetUp() {
    root_ = dir_.path() + "/root";
    // Each pass adds 30 characters, so a start of 50 grows to 80, 110, 140 and 170. At 160 or more
    // the path is past the roughly 100 bytes a Unix socket address can hold.
    while (root_.size() < 160)
        root_ += "/quite-a-long-device-root-name";
    std::filesystem::create_directories(root_);
    ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
    ASSERT_TRUE(platform::simulateBoot(root_).ok());
    // SimKernelServer::start is given no root, so the current one has to be set before the kernel
    // starts.
    platform::setDeviceRoot(root_);
    startKernel();
}

void SimKernelTest::TearDown() {
    stopKernel();
}

void SimKernelTest::startKernel() {
    auto server = sk::SimKernelServer::start();
    ASSERT_TRUE(server.ok()) << server.error().description();
    server_ = *server;
}

// May be called with no server, as when SetUp failed before starting one or the kernel was stopped
// already.
void SimKernelTest::stopKernel() {
    if (server_)
        server_->stop();
    server_.reset();
}

void SimKernelTest::restartKernel() {
    stopKernel();
    startKernel();
}

// The boot runs while no kernel is up, so the new one reads only the booted state.
void SimKernelTest::bootDevice() {
    stopKernel();
    ASSERT_TRUE(platform::simulateBoot(root_).ok());
    startKernel();
}

// The key store is looked up by its registry path, any other class by its name. A missing service
// or a failed open isn't reported here: connect_ stays 0 and isOpen() tells.
UserClient::UserClient(const char* className) {
    DKObject service = std::string(className) == kKeyStoreClassName
                           ? DKRegistryEntryFromPath(kDKMasterPortDefault, kKeyStoreRegistryPath)
                           : DKServiceGetMatchingService(kDKMasterPortDefault, className);
    if (service == 0)
        return;
    if (DKServiceOpen(service, 0, &connect_) != 0)
        connect_ = 0;
    // The service object is needed only for the open, so it is released whether or not that
    // worked.
    DKObjectRelease(service);
}

UserClient::~UserClient() {
    if (connect_)
        DKServiceClose(connect_);
}

UserClient::Answer UserClient::call(uint32_t selector, std::vector<uint64_t> scalars,
                                    const platform::Data& structIn, uint32_t scalarCapacity,
                                    size_t structCapacity) const {
    Answer answer;
    answer.scalars.resize(scalarCapacity);
    answer.bytes.resize(structCapacity);
    // Both counts go in as capacities and come back as the amounts written, which is what the
    // buffers are cut to below.
    uint32_t scalarCount = scalarCapacity;
    size_t byteCount = structCapacity;
    answer.code = DKConnectCallMethod(connect_, selector, scalars.data(), uint32_t(scalars.size()),
                                      structIn.data(), structIn.size(), answer.scalars.data(),
                                      &scalarCount, answer.bytes.data(), &byteCount);
    // Drops the preallocated buffers, so a failed call can't pass 4 zero scalars and 32768 zero
    // bytes off as an answer.
    if (answer.code != 0)
        return Answer{answer.code, {}, {}};
    answer.scalars.resize(scalarCount);
    answer.bytes.resize(byteCount);
    return answer;
}

// An empty passcode is sent as address 0, because data() of an empty string is not null. A failure
// is recorded in the test and yields 0, so the caller goes on with that handle.
int32_t UserClient::createBag(const std::string& passcode) const {
    auto answer =
        call(kKeyStoreMethodCreateBag,
             {0, uint64_t(int64_t(-1)), passcode.empty() ? 0 : address(passcode), passcode.size()});
    if (answer.code != 0 || answer.scalars.size() != 1) {
        ADD_FAILURE() << "create bag: " << std::hex << answer.code;
        return 0;
    }
    return int32_t(answer.scalars[0]);
}

platform::Data UserClient::saveBag(int32_t handle) const {
    auto answer = call(kKeyStoreMethodSaveBag, {uint64_t(int64_t(handle))});
    EXPECT_EQ(answer.code, 0u) << std::hex << answer.code;
    return answer.bytes;
}

UserClient::Answer UserClient::loadBag(const platform::Data& bytes) const {
    return call(kKeyStoreMethodLoadBag, {}, bytes);
}

// A null passcode sends address 0 and length 0, while a pointer to an empty string sends a real
// address with length 0.
DKReturn UserClient::setSystem(int32_t handle, const std::string* passcode) const {
    return call(kKeyStoreMethodSetSystem,
                {uint64_t(int64_t(handle)), uint64_t(int64_t(-1)),
                 passcode ? address(*passcode) : 0, passcode ? passcode->size() : 0})
        .code;
}

DKReturn UserClient::unlock(int32_t handle, const std::string& passcode) const {
    return call(kKeyStoreMethodUnlock,
                {uint64_t(int64_t(handle)), address(passcode), passcode.size()})
        .code;
}

// A failed call also returns 0, after recording the failure, so 0 alone doesn't prove a state was
// read.
uint32_t UserClient::lockState(int32_t handle) const {
    auto answer = call(kKeyStoreMethodGetLockState, {uint64_t(int64_t(handle))});
    EXPECT_EQ(answer.code, 0u) << std::hex << answer.code;
    return answer.scalars.empty() ? 0 : uint32_t(answer.scalars[0]);
}

// Only the saved bytes link the first bag to the second: the created one is unloaded before they
// are loaded under a new handle. That handle can go as well once the bag is set as system, since
// tests then reach the system bag as handle 0.
void UserClient::installSystemBag(const std::string& passcode) const {
    int32_t handle = createBag(passcode);
    platform::Data bytes = saveBag(handle);
    call(kKeyStoreMethodUnloadBag, {uint64_t(int64_t(handle))});
    auto loaded = loadBag(bytes);
    ASSERT_EQ(loaded.code, 0u);
    int32_t system = int32_t(loaded.scalars.at(0));
    EXPECT_EQ(setSystem(system), 0u);
    call(kKeyStoreMethodUnloadBag, {uint64_t(int64_t(system))});
}

} // namespace simkerneltest
