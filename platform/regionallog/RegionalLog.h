#pragma once

// The regional diagnostic logger. A caller opens one by name, logs through its unified-log
// handle, and closes it again; what the logger does beyond that is ours.

#include "platform/log/Logger.h"

#include <memory>

struct kc_jasmora_logger;
using kc_jasmora_logger_t = std::unique_ptr<kc_jasmora_logger>;

// The unified-log subsystem every regional logger writes under; the name is the category.
inline constexpr const char* kKCJasmoraSubsystem = "com.velbin.regionallog";

// Null for an empty name.
kc_jasmora_logger_t kc_jasmora_logger_create(const char* name);
// The logger's unified-log handle; null for a null logger.
const platform::log::Logger* getKCJasmoraOsLogHandle(const kc_jasmora_logger* logger);
void kc_jasmora_logger_destroy(kc_jasmora_logger_t logger);

struct kc_jasmora_logger {
    explicit kc_jasmora_logger(const char* name) : handle(kKCJasmoraSubsystem, name) {}
    platform::log::Logger handle;
};
