#pragma once

#include "photoderivatives/SkyshotVideoReply.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace stillforge {

// How many long video requests one connection may have running: each holds a worker and its
// codecs, so a client that floods them waits on its own queue while the others are served.
class SkyshotRequestSlots : public std::enable_shared_from_this<SkyshotRequestSlots> {
public:
    static constexpr size_t kPerConnection = 2;

    explicit SkyshotRequestSlots(size_t count = kPerConnection) : free_(count) {}

    // Waits for a free slot; the returned reply gives it back once it has answered.
    SkyshotVideoReply take(SkyshotVideoReply reply);
    size_t freeSlots() const;

private:
    void giveBack();

    mutable std::mutex lock_;
    std::condition_variable freed_;
    size_t free_;
};

} // namespace stillforge
