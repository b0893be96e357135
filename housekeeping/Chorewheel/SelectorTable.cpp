/*
 * Maps the numbers a file-system request returns to dictionary keys, driven by one static table.
 * Each row holds a selector and says whether its values go out under names or are summed into
 * numbered buckets. The worker takes the rows from histogramSelectors(), makes the request and
 * passes row and values to addSelectorKeys(), which picks the path. Both paths round a figure just
 * before storing it.
 */
#include "housekeeping/Chorewheel/SelectorTable.h"

#include "housekeeping/Chorewheel/RoundSignificant.h"

#include <array>
#include <string>

namespace chorewheel {

namespace {

constexpr NamedValue kExtents[] = {
    {"dataExtents", 0}, {"catalogExtents", 1}, {"allocationExtents", 2}, {"attributeExtents", 3}};
// The index is the position in the request's values, not in this list; position 2 is left out
// here.
constexpr NamedValue kPercentFree[] = {
    {"PercentFreeExtents", 0}, {"PercentFreeCatalog", 1}, {"PercentFreeAttributes", 3}};

constexpr ValueRange kFilesClass[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
constexpr ValueRange kExtentsCount[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 41}};
// Both ends count: {10, 50} adds up 41 values into the sixth bucket.
constexpr ValueRange kNameSize[] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 50}};
constexpr ValueRange kXattrSize[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                     {5, 5}, {6, 6}, {7, 7}, {8, 41}};
constexpr ValueRange kSymLinkSize[] = {{0, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 41}};
constexpr ValueRange kValence[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                   {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 41}};
constexpr ValueRange kExtentsSize[] = {{0, 12}, {13, 14}, {15, 17}, {18, 20}, {21, 28}, {29, 41}};
constexpr ValueRange kFileSize[] = {{0, 0},   {1, 1},   {2, 2},   {3, 4},   {5, 5},
                                    {6, 6},   {7, 7},   {8, 8},   {9, 9},   {10, 10},
                                    {11, 11}, {12, 12}, {13, 15}, {16, 17}, {18, 41}};
constexpr ValueRange kFreeExtentSize[] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},
                                          {5, 5},   {6, 6},   {7, 8},   {9, 10},  {11, 11},
                                          {12, 13}, {14, 15}, {16, 16}, {17, 18}, {19, 41}};

// A row fills either the names or the format with its buckets. The order matters when a collection
// is cut short, as only rows already answered have keys.
constexpr SelectorRow kSelectors[] = {
    {2, kExtents, nullptr, {}, 2},
    {3, kPercentFree, nullptr, {}, 0},
    {11, {}, "FilesClass%d", kFilesClass, 2},
    {4, {}, "ExtentsCount%d", kExtentsCount, 0},
    {8, {}, "NameSize%d", kNameSize, 0},
    {9, {}, "XattrSize%d", kXattrSize, 0},
    {12, {}, "SymLinkSize%d", kSymLinkSize, 0},
    {7, {}, "Valence%d", kValence, 0},
    {5, {}, "ExtentsSize%d", kExtentsSize, 0},
    {6, {}, "FileSize%d", kFileSize, 0},
    {10, {}, "FreeExtentSize%d", kFreeExtentSize, 0},
};

uint32_t rounded(uint32_t value, int digits) {
    // The test is needed because round_significant() to 0 digits does change a value: 7 would
    // become 10.
    return digits > 0 ? round_significant(value, digits) : value;
}

void addNamed(ResultDictionary& dictionary, const SelectorRow& row, const uint32_t* values) {
    for (const NamedValue& key : row.named) {
        const uint32_t value = rounded(values[key.index], row.digits);
        add_scalar(dictionary, std::string(kFileSystemInfoKeyPrefix) + key.name, &value);
    }
}

void addBuckets(ResultDictionary& dictionary, const SelectorRow& row, const uint32_t* values) {
    // Room for 16, with 15 used by the longest tables; a list of more than 16 ranges needs a
    // larger array.
    std::array<uint32_t, 16> buckets{};
    for (size_t k = 0; k < row.buckets.size(); ++k)
        for (int i = row.buckets[k].first; i <= row.buckets[k].last; ++i)
            buckets[k] += values[i];
    for (size_t k = 0; k < row.buckets.size(); ++k) {
        const uint32_t value = rounded(buckets[k], row.digits);
        // Numbers start at 1, so in FileSize the range {3, 4} at position 3 becomes "FileSize4".
        formatKeyBuffer(row.numberedFormat, int(k + 1));
        add_scalar_for_key_buffer(dictionary, &value);
    }
}

} // namespace

std::span<const SelectorRow> histogramSelectors() {
    return kSelectors;
}

void addSelectorKeys(ResultDictionary& dictionary, const SelectorRow& row, const uint32_t* values) {
    if (row.numberedFormat)
        addBuckets(dictionary, row, values);
    else
        addNamed(dictionary, row, values);
}

} // namespace chorewheel
