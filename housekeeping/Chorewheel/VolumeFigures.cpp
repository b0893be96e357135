/*
 * Measures the data volume and stores the figures that came back. The object counts come first,
 * and if they fail nothing else is measured; the volume's sizes and the metadata request follow.
 * The shared request buffer is used here on the thread that calls collect(), before the worker
 * that also uses it has started.
 */
#include "housekeeping/Chorewheel/VolumeFigures.h"

#include "housekeeping/Chorewheel/FileSystemInfoRequest.h"
#include "housekeeping/Chorewheel/RoundSignificant.h"
#include "platform/fs/VolumeObjectCounts.h"

#include <optional>
#include <string>
#include <sys/statvfs.h>

namespace chorewheel {

namespace {

constexpr uint64_t kMegabyte = uint64_t(1) << 20;
constexpr uint32_t kMetadataSelector = 1;

// An empty optional marks a figure that wasn't measured, which keeps it apart from a measured 0.
struct Figures {
    std::optional<uint32_t> files;
    std::optional<uint32_t> directories;
    std::optional<uint32_t> metadataMB;
    std::optional<uint32_t> totalFreeSize;
    std::optional<uint32_t> totalSize;
};

void measureSizes(const std::string& volume, Figures& figures) {
    struct statvfs st;
    if (::statvfs(volume.c_str(), &st) != 0)
        return;
    const uint64_t blockSize = st.f_frsize ? st.f_frsize : st.f_bsize;
    // A failure here costs only the metadata figure; the two sizes below are still set.
    if (get_fs_info(kMetadataSelector) == 0) {
        const uint32_t* v = fsInfoRequest().values;
        // Widened first, as five 32-bit counts can exceed 32 bits. With 4096-byte blocks, 300000
        // blocks are 1171 whole megabytes, stored as 1200.
        const uint64_t blocks = uint64_t(v[0]) + v[1] + v[2] + v[3] + v[4];
        figures.metadataMB = round_significant(uint32_t(blocks * blockSize / kMegabyte), 2);
    }
    // Multiplied before dividing, so only the final result loses its fraction.
    figures.totalSize = uint32_t(blockSize * st.f_blocks / kMegabyte);
    figures.totalFreeSize = uint32_t(blockSize * st.f_bfree / kMegabyte);
}

Figures measure() {
    Figures figures;
    const std::string volume = dataVolumePath();
    platform::fs::VolumeObjectCounts counts;
    if (platform::fs::volumeObjectCounts(volume.c_str(), &counts) != 0)
        return figures;
    figures.files = round_significant(uint32_t(counts.files), 3);
    figures.directories = round_significant(uint32_t(counts.directories), 3);
    measureSizes(volume, figures);
    return figures;
}

void addFigure(ResultDictionary& dictionary, const char* name,
               const std::optional<uint32_t>& value) {
    if (value)
        add_scalar(dictionary, std::string(kFileSystemInfoKeyPrefix) + name, &*value);
}

} // namespace

void addVolumeFigures(ResultDictionary& dictionary) {
    const Figures figures = measure();
    addFigure(dictionary, "FilesCount", figures.files);
    addFigure(dictionary, "DirectoriesCount", figures.directories);
    addFigure(dictionary, "MetadataMB", figures.metadataMB);
    addFigure(dictionary, "TotalFreeSize", figures.totalFreeSize);
    addFigure(dictionary, "TotalSize", figures.totalSize);
}

} // namespace chorewheel
