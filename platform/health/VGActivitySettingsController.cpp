/*
 * Writes the held characteristics to the store; error may be null and is left untouched when the
 * write succeeds.
 */
#include "platform/health/VGActivitySettingsController.h"

bool VGActivitySettingsController::commmitWithError(platform::Error* error) {
    if (values_.write(*store_))
        return true;
    if (error)
        *error = platform::Error::withDescription("VGActivitySettingsErrorDomain", 1,
                                                  "The characteristics could not be saved.");
    return false;
}
