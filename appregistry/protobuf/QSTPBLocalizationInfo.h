#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace appregistry {

// One localization's values of the synced display keys, keys and values pairwise.
class QSTPBLocalizationInfo : public shared::protobuf::PBMessage<QSTPBLocalizationInfo> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_OBJECT(shared::protobuf::PBString, localization, Localization)
    PB_REPEATED_STRING(keys, Keys, key, Key)
    PB_REPEATED_STRING(localizedValues, LocalizedValues, localizedValue, LocalizedValue)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool QSTPBLocalizationInfoReadFrom(QSTPBLocalizationInfo& message,
                                   shared::protobuf::PBDataReader& reader);

} // namespace appregistry
