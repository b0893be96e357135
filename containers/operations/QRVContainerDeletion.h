#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "platform/foundation/Value.h"

#include <cstdint>

namespace crated {

class QRVClientConnection;

// Deleting one container by identifier, and wiping a data container's content while it keeps
// its path and identity. Both always store their code (1 on success) through `error`.
class QRVContainerDeletion {
public:
    // deleteContainerForUser:withIdentifier:containerClass:transient:withError:
    static void deleteContainerForUser(QRVClientConnection& client, uint32_t userId,
                                       const platform::Value& identifier,
                                       QRVContainerContentClass containerClass, bool transient,
                                       uint64_t* error);
    // deleteDataContainerContentForUser:identifier:containerClass:withError: the container is
    // replaced by a fresh one under its old UUID and path; the old content goes to death row
    // and the deletion starts at once. A caller without other-identifier look-up may wipe
    // only class 4 containers named in its wipe entitlement.
    static void deleteDataContainerContentForUser(QRVClientConnection& client, uint32_t userId,
                                                  const platform::Value& identifier,
                                                  QRVContainerContentClass containerClass,
                                                  uint64_t* error);
};

} // namespace crated
