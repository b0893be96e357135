#pragma once

#include "containers/storage/QRVMetadata.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace crated {

// The records of one class, each under its own identifier. Every request looks one up, so
// the table is open-addressed: a look-up reads one slot and then the record it names, whose
// identifier it compares and which the caller reads next anyway. Unordered; the listings sort.
class QRVContainerIndex {
public:
    using Record = std::shared_ptr<QRVMetadata>;

    // The record under identifier, or null.
    const Record* find(std::string_view identifier) const;
    // Stores the record under its identifier, replacing the one there.
    void put(Record record);
    // False when nothing was under identifier.
    bool erase(std::string_view identifier);

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Every record, in no particular order.
    std::vector<Record> records() const;

private:
    struct Slot {
        uint64_t hash = 0;
        Record record; // null: free
    };

    static uint64_t hashOf(std::string_view identifier);
    size_t home(uint64_t hash) const { return size_t(hash) & (slots_.size() - 1); }
    size_t next(size_t at) const { return (at + 1) & (slots_.size() - 1); }
    // The slot holding identifier, or the free slot where its probe ends (slots_ not empty).
    size_t probe(std::string_view identifier, uint64_t hash) const;
    void grow();
    // Moves later entries of the probe run back over the slot just freed.
    void closeGap(size_t freed);

    std::vector<Slot> slots_; // a power of two in size, at most half full
    size_t count_ = 0;
};

} // namespace crated
