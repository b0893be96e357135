#include "containers/storage/QRVContainerIndex.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace crated {

uint64_t QRVContainerIndex::hashOf(std::string_view identifier) {
    return std::hash<std::string_view>{}(identifier);
}

size_t QRVContainerIndex::probe(std::string_view identifier, uint64_t hash) const {
    size_t at = home(hash);
    while (slots_[at].record &&
           !(slots_[at].hash == hash && slots_[at].record->identifier() == identifier))
        at = next(at);
    return at;
}

const QRVContainerIndex::Record* QRVContainerIndex::find(std::string_view identifier) const {
    if (slots_.empty())
        return nullptr;
    const Slot& slot = slots_[probe(identifier, hashOf(identifier))];
    return slot.record ? &slot.record : nullptr;
}

void QRVContainerIndex::put(Record record) {
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    const uint64_t hash = hashOf(record->identifier());
    Slot& slot = slots_[probe(record->identifier(), hash)];
    if (!slot.record)
        ++count_;
    slot.hash = hash;
    slot.record = std::move(record);
}

bool QRVContainerIndex::erase(std::string_view identifier) {
    if (slots_.empty())
        return false;
    const size_t at = probe(identifier, hashOf(identifier));
    if (!slots_[at].record)
        return false;
    slots_[at] = Slot();
    --count_;
    closeGap(at);
    return true;
}

std::vector<QRVContainerIndex::Record> QRVContainerIndex::records() const {
    std::vector<Record> all;
    all.reserve(count_);
    for (const Slot& slot : slots_) {
        if (slot.record)
            all.push_back(slot.record);
    }
    return all;
}

void QRVContainerIndex::grow() {
    std::vector<Slot> old =
        std::exchange(slots_, std::vector<Slot>(std::max<size_t>(16, slots_.size() * 2)));
    for (Slot& slot : old) {
        if (!slot.record)
            continue;
        size_t at = home(slot.hash);
        while (slots_[at].record)
            at = next(at);
        slots_[at] = std::move(slot);
    }
}

// Without tombstones every probe run stays unbroken: an entry further along the run moves back
// into the gap, unless its home lies cyclically after the gap, so that its probe starts past it.
void QRVContainerIndex::closeGap(size_t freed) {
    size_t gap = freed;
    for (size_t at = next(gap); slots_[at].record; at = next(at)) {
        const size_t want = home(slots_[at].hash);
        const bool homeAfterGap =
            gap <= at ? (want > gap && want <= at) : (want > gap || want <= at);
        if (homeAfterGap)
            continue;
        slots_[gap] = std::move(slots_[at]);
        slots_[at] = Slot();
        gap = at;
    }
}

} // namespace crated
