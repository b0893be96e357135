/*
 * Both the making, which has no arguments, and each setting go to the ledger; the value is not
 * kept here for reading back.
 */
#include "platform/vitalhost/RGMockTrestaSettings.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGMockTrestaSettings::RGMockTrestaSettings() : VQRecordedObject("RGMockTrestaSettings", {}) {}

void RGMockTrestaSettings::setPrivacySettingValue(const platform::Value& value,
                                                  const std::string& key) {
    record("setPrivacySettingValue:forKey:", {value, key});
}
