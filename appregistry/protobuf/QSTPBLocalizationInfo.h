#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace appregistry {

// One localization's values of the synced display keys, keys and values pairwise.
class QSTPBLocalizationInfo : public platform::protobuf::PBMessage<QSTPBLocalizationInfo> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_OBJECT(platform::protobuf::PBString, localization, Localization)
    PB_REPEATED_STRING(keys, Keys, key, Key)
    PB_REPEATED_STRING(localizedValues, LocalizedValues, localizedValue, LocalizedValue)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool QSTPBLocalizationInfoReadFrom(QSTPBLocalizationInfo& message,
                                   platform::protobuf::PBDataReader& reader);

} // namespace appregistry
