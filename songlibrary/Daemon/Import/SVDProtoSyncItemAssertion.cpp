/*
 * Logs a sync item's request for a key its getter cannot answer.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncItemAssertion.h"

#include "platform/medialib/SVLog.h"

#include <string>

namespace songvaultd {

void SVDProtoSyncItemAssertion::unknownKey(const char* getter,
                                           platform::medialib::SVImportPropertyKey key) {
    // The getter name becomes part of the format string, so it must hold no percent sign.
    platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryImport)
        .fault((std::string(getter) + " called with unknown property key %x").c_str(),
               static_cast<unsigned>(key));
}

} // namespace songvaultd
