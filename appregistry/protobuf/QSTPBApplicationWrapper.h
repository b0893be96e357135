#pragma once

#include "appregistry/protobuf/QSTPBApplicationStateWrapper.h"
#include "appregistry/protobuf/QSTPBLocalizationInfo.h"
#include "appregistry/protobuf/QSTPBPeekcardWrapper.h"
#include "platform/kz/KZChange.h"
#include "platform/protobuf/PBAccessors.h"

#include <span>
#include <string>

namespace appregistry {

// One installed app as the phone learns of it.
class QSTPBApplicationWrapper : public platform::protobuf::PBMessage<QSTPBApplicationWrapper>,
                                public platform::kz::KZChange {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)

    // The field is also the change object's identifier, so its getter answers text: empty
    // when the field is absent.
    std::string syncId() const override { return syncId_.value_or(""); }
    void setSyncId(platform::protobuf::PBString value) { syncId_ = std::move(value); }
    bool hasSyncId() const { return syncId_.has_value(); }

    PB_OBJECT(platform::protobuf::PBBytes, sparsePlistData, SparsePlistData)
    PB_REPEATED_MESSAGE(QSTPBLocalizationInfo, infoPlistLocalizations, InfoPlistLocalizations,
                        infoPlistLocalizations, InfoPlistLocalizations)
    PB_REPEATED_STRING(CantrelPlistKeys, CantrelPlistKeys, CantrelPlistKeys, CantrelPlistKeys)
    PB_REPEATED_STRING(CantrelPlistValues, CantrelPlistValues, CantrelPlistValues,
                       CantrelPlistValues)
    PB_SCALAR(uint32_t, sequenceNumber, SequenceNumber)
    PB_OBJECT(platform::protobuf::PBString, runbookBundleType, RunbookBundleType)
    PB_SCALAR(bool, containsPeekcardWithMatchingMetadata, ContainsPeekcardWithMatchingMetadata)
    PB_MESSAGE(QSTPBPeekcardWrapper, peekcard, Peekcard)
    PB_MESSAGE(QSTPBApplicationStateWrapper, appState, AppState)
    PB_REPEATED_STRING(appTags, AppTags, appTags, AppTags)

    static std::span<const platform::protobuf::PBField> fieldTable();

    std::string objectIdentifier() const override { return syncId(); }
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType::Add;
    }

private:
    platform::protobuf::PBString syncId_;
};

bool QSTPBApplicationWrapperReadFrom(QSTPBApplicationWrapper& message,
                                     platform::protobuf::PBDataReader& reader);

} // namespace appregistry
