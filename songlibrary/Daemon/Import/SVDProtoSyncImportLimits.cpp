/*
 * Reads the frame length cap from the preferences anew on each call.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncImportLimits.h"

#include "platform/prefs/Preferences.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncFrameReader.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"

namespace songvaultd {

uint64_t SVDProtoSyncImportLimits::maxFrameLength() {
    const int64_t set =
        platform::prefs::getAppIntegerValue(kMaxPackageBytesKey, kSVSongvaultPreferencesDomain);
    // The sign is tested before the cast, which would turn -1 into a huge limit.
    return set > 0 ? uint64_t(set) : SVDProtoSyncFrameReader::kDefaultMaxFrameLength;
}

} // namespace songvaultd
