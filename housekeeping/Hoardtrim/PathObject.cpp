#include "housekeeping/Hoardtrim/PathObject.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"

namespace hoardtrim {

std::shared_ptr<PathObject> PathObject::pathObjectWithPath(const char* path,
                                                           const char* component) {
    if (!path)
        return nullptr;
    std::string formatted = path;
    if (component) {
        formatted += "/";
        formatted += component;
    }
    if (formatted.size() >= kMaxPathBytes) {
        purgeLog().error("path too long: %s", formatted);
        return nullptr;
    }
    return std::shared_ptr<PathObject>(new PathObject(std::move(formatted)));
}

} // namespace hoardtrim
