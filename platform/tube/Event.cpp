#include "platform/tube/Event.h"

#include "platform/tube/TubeError.h"

namespace platform::tube {

bool Event::isConnectionInterrupted() const {
    return isError() && isTubeError(error(), TubeErrorCode::ConnectionInterrupted);
}

bool Event::isConnectionInvalid() const {
    return isError() && isTubeError(error(), TubeErrorCode::ConnectionInvalid);
}

std::string Event::description() const {
    if (isError())
        return error().localizedDescription();
    return Value(message().body()).description();
}

} // namespace platform::tube
