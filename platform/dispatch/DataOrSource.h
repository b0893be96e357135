#pragma once

#include "platform/dispatch/Source.h"

namespace platform::dispatch {

// Fires when bits are merged in: mergeData() ORs into what the next handler call sees as
// data(). Merging zero does nothing.
class DataOrSource final : public Source {
public:
    static std::shared_ptr<DataOrSource> create(std::shared_ptr<Queue> queue);

    void mergeData(std::uint64_t bits);

private:
    explicit DataOrSource(std::shared_ptr<Queue> queue) : Source(std::move(queue)) {}
};

} // namespace platform::dispatch
