#pragma once

#include "platform/homescreen/SQAlertConfiguration.h"

namespace platform::bulletin {

// The sound of a bulletin: the tone of an alert configuration, kept as data.
class PWSound {
public:
    static PWSound withToneAlertConfiguration(const SQAlertConfiguration& configuration) {
        return PWSound(configuration);
    }

    const SQAlertConfiguration& toneAlertConfiguration() const { return configuration_; }
    Dictionary dictionary() const { return {{"toneAlert", configuration_.dictionary()}}; }

    bool operator==(const PWSound&) const = default;

private:
    explicit PWSound(SQAlertConfiguration configuration) : configuration_(configuration) {}

    SQAlertConfiguration configuration_;
};

} // namespace platform::bulletin
