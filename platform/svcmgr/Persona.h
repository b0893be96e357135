#pragma once

#include <sys/types.h>

namespace platform::svcmgr {

// Personas are recorded by svcmgr (list them on its control socket); 0 when recorded, an errno
// value when svcmgr cannot be reached.
int createPersona(uid_t uid);
int destroyPersona(uid_t uid);

} // namespace platform::svcmgr
