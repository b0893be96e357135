/*
 * Hands out libical's one process-wide lock, whose first use also keeps libical errors from
 * aborting the process.
 */
#include "platform/caldb/CalLibical.h"

#include <libical/ical.h>

namespace platform::caldb {

std::unique_lock<std::recursive_mutex> lockLibical() {
    static auto* mutex = [] {
        icalerror_set_errors_are_fatal(0);
        return new std::recursive_mutex;
    }();
    return std::unique_lock(*mutex);
}

} // namespace platform::caldb
