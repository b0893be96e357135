#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sk = platform::simkernel;

namespace {

class DiskImageRegistryTest : public simkerneltest::SimKernelTest {
protected:
    struct Seen {
        std::string className;
        std::string bsdName;
    };
    // What an iterator over the entry gives, released as it goes.
    static std::vector<Seen> walk(DKObject entry, uint32_t options) {
        DKIterator iterator = 0;
        EXPECT_EQ(DKRegistryEntryCreateIterator(entry, kDKServicePlane, options, &iterator), 0u);
        std::vector<Seen> seen;
        while (DKObject child = DKIteratorNext(iterator)) {
            Seen s;
            for (const char* c : {kDiskImageDriveClassName, kMediaClassName})
                if (DKObjectConformsTo(child, c))
                    s.className = c;
            if (auto name = DKRegistryEntryCreateProperty(child, kMediaBSDNameKey))
                s.bsdName = name->asString();
            seen.push_back(s);
            DKObjectRelease(child);
        }
        DKObjectRelease(iterator);
        return seen;
    }
};

TEST_F(DiskImageRegistryTest, AttachedImagesHangUnderTheControllerWithTheirMounts) {
    DKObject controller = DKServiceGetMatchingService(kDKMasterPortDefault,
                                                      kDiskImageControllerClassName);
    ASSERT_NE(controller, 0u);
    EXPECT_TRUE(DKObjectConformsTo(controller, kDiskImageControllerClassName));
    EXPECT_TRUE(walk(controller, 0).empty());

    auto first = sk::attachDiskImage("/Developer");
    ASSERT_TRUE(first.ok()) << first.error().description();
    auto second = sk::attachDiskImage("/private/var/debug_mount/tools");
    ASSERT_TRUE(second.ok());
    EXPECT_NE(*first, *second);

    auto children = walk(controller, 0);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].className, kDiskImageDriveClassName);
    EXPECT_EQ(children[1].className, kDiskImageDriveClassName);

    auto all = walk(controller, kDKRegistryIterateRecursively);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].className, kMediaClassName);
    EXPECT_EQ(all[1].bsdName, *first);
    EXPECT_EQ(all[3].bsdName, *second);

    std::vector<std::string> mountedFrom;
    for (const auto& mount : sk::mountTable())
        if (mount.mountOnName == "/Developer")
            mountedFrom.push_back(mount.mountedFrom);
    EXPECT_EQ(mountedFrom, std::vector<std::string>{"/dev/" + *first});
    DKObjectRelease(controller);
}

TEST_F(DiskImageRegistryTest, ABootDetachesAndATakenMountPointIsRefused) {
    ASSERT_TRUE(sk::attachDiskImage("/Developer").ok());
    EXPECT_FALSE(sk::attachDiskImage("/Developer").ok());
    EXPECT_FALSE(sk::attachDiskImage("relative").ok());
    restartKernel(); // the images stay while the device runs
    DKObject controller = DKServiceGetMatchingService(kDKMasterPortDefault,
                                                      kDiskImageControllerClassName);
    EXPECT_EQ(walk(controller, 0).size(), 1u);

    bootDevice();
    EXPECT_TRUE(walk(controller, 0).empty());
    DKIterator iterator = 0;
    EXPECT_NE(DKRegistryEntryGetChildIterator(controller, "OtherPlane", &iterator), 0u);
    DKObjectRelease(controller);
}

} // namespace
