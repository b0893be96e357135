#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

inline constexpr int64_t kSQAlertTypeActivity = 19;
inline constexpr const char* SQAlertTopicActivityGoalBehind = "SQAlertTopicActivityGoalBehind";
inline constexpr const char* SQAlertTopicActivityGoalAttained = "SQAlertTopicActivityGoalAttained";

// Which tone an alert plays: a type and a topic, as data. Nothing here plays a sound.
class SQAlertConfiguration {
public:
    explicit SQAlertConfiguration(int64_t type) : type_(type) {}

    int64_t type() const { return type_; }
    const std::string& topic() const { return topic_; }
    void setTopic(std::string topic) { topic_ = std::move(topic); }

    // {"type": n, "topic": text}
    platform::Dictionary dictionary() const;

    bool operator==(const SQAlertConfiguration&) const = default;

private:
    int64_t type_;
    std::string topic_;
};
