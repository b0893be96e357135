#pragma once

#include "platform/foundation/Error.h"

#include <memory>

namespace songvaultd {

class SVDActiveTransaction;
class SVDSongvaultWriter;

// Told what the writer did to transactions on its own; both calls are optional.
class SVDSongvaultWriterDelegate {
public:
    virtual ~SVDSongvaultWriterDelegate() = default;
    // The writer ended the transaction itself (cancel-all, the watchdog).
    virtual void songvaultWriterTerminatedTransaction(SVDSongvaultWriter&,
                                                      const std::shared_ptr<SVDActiveTransaction>&,
                                                      const platform::Error&) {}
    // Null when there was no transaction to destroy.
    virtual void
    songvaultWriterDidDestroyTransaction(SVDSongvaultWriter&,
                                         const std::shared_ptr<SVDActiveTransaction>&) {}
};

} // namespace songvaultd
