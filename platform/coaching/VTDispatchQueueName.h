#pragma once

#include <string>

// The name of a queue an object of the activity plug-ins makes for itself:
// "com.velbin.Ringlore.<class name>.<purpose>".
inline std::string VTDispatchQueueName(const std::string& className, const std::string& purpose) {
    return "com.velbin.Ringlore." + className + "." + purpose;
}
