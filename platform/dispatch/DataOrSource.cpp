/*
 * Hands nonzero bits to deliver() with Merge::Or and drops zero, which would add nothing to the
 * data.
 */
#include "platform/dispatch/DataOrSource.h"

namespace platform::dispatch {

std::shared_ptr<DataOrSource> DataOrSource::create(std::shared_ptr<Queue> queue) {
    return std::shared_ptr<DataOrSource>(new DataOrSource(std::move(queue)));
}

void DataOrSource::mergeData(std::uint64_t bits) {
    if (bits != 0)
        deliver(bits, Merge::Or);
}

} // namespace platform::dispatch
