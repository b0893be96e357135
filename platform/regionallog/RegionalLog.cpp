/*
 * Creates and releases named loggers owned solely by the caller; a handle obtained from one is
 * valid only until that logger is destroyed.
 */
#include "platform/regionallog/RegionalLog.h"

kc_jasmora_logger_t kc_jasmora_logger_create(const char* name) {
    if (!name || !*name)
        return nullptr;
    return std::make_unique<kc_jasmora_logger>(name);
}

const platform::log::Logger* getKCJasmoraOsLogHandle(const kc_jasmora_logger* logger) {
    return logger ? &logger->handle : nullptr;
}

void kc_jasmora_logger_destroy(kc_jasmora_logger_t logger) {
    logger.reset();
}
