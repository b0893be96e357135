#include "migrator/KQPluginSpecifier.h"

using namespace carryover;

static const platform::Value* numberAt(const platform::Dictionary& specifier, const char* key) {
    auto it = specifier.find(key);
    return it != specifier.end() && it->second.isNumber() ? &it->second : nullptr;
}

std::string kqps_identifier(const platform::Dictionary& specifier) {
    auto it = specifier.find(kKQPSKeyID);
    return it != specifier.end() && it->second.isString() ? it->second.asString() : std::string();
}

float kqps_estimate(const platform::Dictionary& specifier) {
    const platform::Value* estimate = numberAt(specifier, kKQPSKeyEstimate);
    return estimate ? float(estimate->asDouble()) : 0.1f;
}

double kqps_timeout(const platform::Dictionary& specifier) {
    const platform::Value* timeout = numberAt(specifier, kKQPSKeyTimeout);
    return timeout ? timeout->asDouble() : 0;
}
