#include "appregistry/protobuf/QSTPBApplicationWrapper.h"

namespace appregistry {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = QSTPBApplicationWrapper;

std::span<const PBField> QSTPBApplicationWrapper::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::String, &M::syncId_>(2, "syncId"),
        pbField<T::Bytes, &M::sparsePlistData_>(3, "sparsePlistData"),
        pbField<T::RepeatedMessage, &M::infoPlistLocalizations_>(4, "infoPlistLocalizations"),
        pbField<T::RepeatedString, &M::CantrelPlistKeys_>(5, "CantrelPlistKeys"),
        pbField<T::RepeatedString, &M::CantrelPlistValues_>(6, "CantrelPlistValues"),
        pbField<T::Uint32, &M::sequenceNumber_>(7, "sequenceNumber"),
        pbField<T::String, &M::runbookBundleType_>(8, "runbookBundleType"),
        pbField<T::Bool, &M::containsPeekcardWithMatchingMetadata_>(
            9, "containsPeekcardWithMatchingMetadata"),
        pbField<T::Message, &M::peekcard_>(10, "peekcard"),
        pbField<T::Message, &M::appState_>(11, "appState"),
        pbField<T::RepeatedString, &M::appTags_>(12, "appTags"),
    };
    return kFields;
}

bool QSTPBApplicationWrapperReadFrom(QSTPBApplicationWrapper& message,
                                     platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace appregistry
