#include "platform/medialib/SVLog.h"

namespace platform::medialib {

namespace {
constexpr const char* kSubsystem = "com.velbin.songvault";
} // namespace

const log::Logger& SVLogForCategory(int category) {
    static const log::Logger general(kSubsystem, "General");
    static const log::Logger writer(kSubsystem, "Writer");
    static const log::Logger service(kSubsystem, "Service");
    static const log::Logger purge(kSubsystem, "Purge");
    static const log::Logger import(kSubsystem, "Import");
    switch (category) {
    case SVLogCategoryWriter:
        return writer;
    case SVLogCategoryService:
        return service;
    case SVLogCategoryPurge:
        return purge;
    case SVLogCategoryImport:
        return import;
    default:
        return general;
    }
}

} // namespace platform::medialib
