#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Format.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportConversions.h"
#include "platform/medialib/SV3TrackOrder.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/Import/SVDQTAPTrackImportItem.h"

#include <sstream>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

const platform::log::Logger& importLog() {
    return pm::SVLogForCategory(pm::SVLogCategoryImport);
}

int64_t flag(bool value) {
    return value ? 1 : 0;
}

} // namespace

SVDQTAPContainerImportItem::SVDQTAPContainerImportItem(Element element,
                                                       std::vector<int64_t> trackIds)
    : SVDQTAPImportItem(std::move(element)), trackIds_(std::move(trackIds)) {
    kind_ = int32_t(childInteger(pm::SV3FourCharCode("aePK")));
    if (kind_ == 2 || kind_ == 3)
        readProperties();
    if (kind_ == 3)
        readSeedListing();
}

void SVDQTAPContainerImportItem::readProperties() {
    auto data = child(pm::SV3FourCharCode("aePD"));
    if (!data)
        return;
    auto plist = platform::readPropertyList(
        std::span<const uint8_t>(data->binaryValue(), data->binaryLength()));
    if (!plist.ok() || !plist->isDictionary()) {
        importLog().error("got unexpected container properties element. properties=%{public}@",
                          plist.ok() ? plist->description() : std::string("(null)"));
        return;
    }
    properties_ = *plist;
    const auto& dictionary = properties_->asDictionary();
    if (auto it = dictionary.find("contentFilter"); it != dictionary.end() && it->second.isData())
        smartCriteria_ = it->second.asData();
    if (auto it = dictionary.find("smartInfo"); it != dictionary.end() && it->second.isData()) {
        const auto& bytes = it->second.asData();
        if (auto info = pm::SVParsedSmartInfoFromData(bytes.data(), bytes.size()))
            smartInfo_ = *info;
        smartInfoPresent_ = true;
    }
    if (auto it = dictionary.find("savantSeedTrackIDs");
        it != dictionary.end() && it->second.isArray() && !it->second.asArray().empty() &&
        it->second.asArray().front().isNumber())
        seedTrackId_ = int64_t(uint32_t(it->second.asArray().front().asUInt()));
}

void SVDQTAPContainerImportItem::readSeedListing() {
    auto listing = child(pm::SV3FourCharCode("aeGS"));
    if (!listing)
        return;
    for (const auto& entry : listing->childElements())
        if (entry->code() == pm::SV3FourCharCode("miid")) {
            seedTrackId_ = entry->integerValue();
            importLog().error("parsed savant seed listing. id=%lld", (long long)seedTrackId_);
            return;
        }
}

bool SVDQTAPContainerImportItem::isValid() {
    const int64_t type = SVDQTAPImportItem::getIntegerValue(0xB000038);
    if (type >= 1 && type <= 8)
        return true;
    importLog().error("got unknown container type %lld", (long long)type);
    return false;
}

int64_t SVDQTAPContainerImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    const int64_t v = SVDQTAPImportItem::getIntegerValue(key);
    const auto& s = smartInfo_;
    switch (key) {
    case 0xB000003:
        return kind_ == 5 ? 32 : kind_ == 6 ? 19 : 0;
    case 0xB000004:
    case 0xB000005:
    case 0xB000006:
        return SVDQTAPTrackImportItem::libraryDate(v);
    case 0xB00000C:
        return kind_ == 1 && !child(pm::SV3FourCharCode("ajPE")) ? 1 : v;
    case 0xB000013:
        return flag(kind_ == 5);
    case 0xB000014:
        return pm::TrackOrderForStoredTrackOrder(s.evaluationOrder);
    case 0xB000015:
        return flag(kind_ == 4);
    case 0xB000016:
        return flag(s.dynamic);
    case 0xB000017:
        return flag(s.filtered);
    case 0xB000018:
        return flag(kind_ == 3 || s.seeded);
    case 0xB000019:
        return flag(s.enabledItemsOnly);
    case 0xB00001A:
        return flag(s.limited);
    case 0xB00001B:
        return s.limitKind;
    case 0xB00001C:
        return pm::TrackOrderForStoredTrackOrder(s.limitOrder);
    case 0xB00001D:
        return s.limitValue;
    case 0xB00001E:
        return flag(s.reverseLimitOrder);
    case 0xB000021:
        return pm::TrackOrderForQTAPSortType(uint32_t(v));
    case 0xB000025:
        return 2;
    case 0xB000036:
        return flag(kind_ == 7);
    case 0xB000037:
        return flag(kind_ == 8);
    case 0xB000046:
        return flag(kind_ == 9);
    case 0xC000001:
        return seedTrackId_;
    default:
        return v;
    }
}

pm::SV3CPPDataRef SVDQTAPContainerImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    if (key == pm::SVImportPropertyKeyContainerTrackList)
        return pm::SV3MakeCPPData(reinterpret_cast<const uint8_t*>(trackIds_.data()),
                                  trackIds_.size() * sizeof(int64_t), false);
    if (key == 0xB00001F && hasSmartCriteria())
        return pm::SV3MakeCPPData(smartCriteria_->data(), smartCriteria_->size(), false);
    return SVDQTAPImportItem::getDataValue(key);
}

bool SVDQTAPContainerImportItem::hasValue(pm::SVImportPropertyKey key) const {
    const uint32_t keyClass = pm::SVImportPropertyKeyClassOf(key);
    if (keyClass < 0x0B || keyClass > 0x0D)
        return false;
    switch (key) {
    case 0xB000007:
        return child(pm::SV3FourCharCode("aePs")) || child(pm::SV3FourCharCode("aePr"));
    case 0xB00000C:
        return kind_ == 1 || child(pm::SV3FourCharCode("ajPE"));
    case 0xB000014:
    case 0xB000016:
    case 0xB000017:
    case 0xB000019:
    case 0xB00001A:
    case 0xB00001B:
    case 0xB00001C:
    case 0xB00001D:
    case 0xB00001E:
        return smartInfoPresent_;
    case 0xB000015:
        return kind_ == 4;
    case 0xB000036:
        return kind_ == 7;
    case 0xB000037:
        return kind_ == 8;
    case 0xB000046:
        return kind_ == 9;
    case 0xB000018:
        return kind_ == 3 || smartInfoPresent_;
    case 0xB00001F:
        return hasSmartCriteria();
    case 0xB000025:
    case 0xD000001:
        return true;
    case 0xC000001:
        return seedTrackId_ != 0;
    default:
        return SVDQTAPImportItem::hasValue(key);
    }
}

std::string SVDQTAPContainerImportItem::describe(const char* prefix, bool withGlobalId) const {
    std::ostringstream out;
    out << prefix << static_cast<const void*>(this);
    if (withGlobalId)
        out << " global_id=" << getStringValue(0xB000029).string << " cloud_id=";
    else
        out << " store_cloud_id=";
    out << getIntegerValue(0xB000020) << ", name=" << getStringValue(0xB000008).string;
    return out.str();
}

std::string SVDQTAPContainerImportItem::getDescription() const {
    return describe("<SVDQTAPContainerImportItem ", false) + ">";
}

std::vector<pm::SV3PredicatePtr> SVDQTAPContainerImportItem::getDeduplicationPredicates() const {
    const int64_t cloudId = getIntegerValue(0xB000020);
    if (cloudId == 0)
        return {};
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3ContainerPropertyStoreCloudID, cloudId)};
}

} // namespace songvaultd
