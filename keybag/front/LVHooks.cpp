#include "keybag/front/LVHooks.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd {

} // namespace lockvaultd
