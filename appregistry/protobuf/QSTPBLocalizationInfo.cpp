#include "appregistry/protobuf/QSTPBLocalizationInfo.h"

namespace appregistry {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = QSTPBLocalizationInfo;

// The lists are keyed in the singular in the dictionary form.
std::span<const PBField> QSTPBLocalizationInfo::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &M::localization_>(1, "localization"),
        pbField<T::RepeatedString, &M::keys_>(2, "key"),
        pbField<T::RepeatedString, &M::localizedValues_>(3, "localizedValue"),
    };
    return kFields;
}

bool QSTPBLocalizationInfoReadFrom(QSTPBLocalizationInfo& message,
                                   platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace appregistry
