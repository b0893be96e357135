#include "platform/coaching/VTBehavior.h"

#include "platform/devinfo/DeviceInformation.h"

bool _VTBehavior::isVelbinInternalInstall() {
    return QDGetBoolAnswer("InternalBuild");
}
