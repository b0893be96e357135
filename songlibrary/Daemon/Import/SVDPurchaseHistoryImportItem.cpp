#include "songlibrary/Daemon/Import/SVDPurchaseHistoryImportItem.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Format.h"
#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportConversions.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SVLog.h"

#include <cstdlib>
#include <sstream>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

pm::SV3PredicatePtr equalTo(const char* property, int64_t value) {
    return pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(property, value);
}

pm::SV3PredicatePtr allOf(std::vector<pm::SV3PredicatePtr> predicates) {
    return pm::SV3AllCompoundPredicate::predicateMatchingPredicates(std::move(predicates));
}

struct FlavorCode {
    pm::SVImportPropertyKey key;
    uint32_t code;
};

constexpr FlavorCode kFlavorCodes[] = {
    {0x2000005, pm::SV3FourCharCode("astm")}, {0x2000008, pm::SV3FourCharCode("asls")},
    {0x3000002, pm::SV3FourCharCode("asbr")}, {0x3000003, pm::SV3FourCharCode("ascd")},
    {0x3000004, pm::SV3FourCharCode("ascs")}, {0x3000005, pm::SV3FourCharCode("asdk")},
    {0x3000006, pm::SV3FourCharCode("asul")}, {0x3000007, pm::SV3FourCharCode("aeGU")},
    {0x3000009, pm::SV3FourCharCode("asfm")}, {0x300000A, pm::SV3FourCharCode("aeGH")},
    {0x300000B, pm::SV3FourCharCode("aeGE")}, {0x300000C, pm::SV3FourCharCode("aeGD")},
    {0x300000D, pm::SV3FourCharCode("aeGR")}, {0x300000F, pm::SV3FourCharCode("asrv")},
    {0x3000010, pm::SV3FourCharCode("assr")}, {0x3000013, pm::SV3FourCharCode("aeNV")},
    {0x6000014, pm::SV3FourCharCode("aeDV")}, {0x6000015, pm::SV3FourCharCode("aeDP")},
    {0x6000016, pm::SV3FourCharCode("aeK1")}, {0x600001C, pm::SV3FourCharCode("aeCu")},
    {0x7000001, pm::SV3FourCharCode("aeHD")},
};

// Integer keys answered by the flavor when it has them.
constexpr pm::SVImportPropertyKey kFlavorIntegerKeys[] = {
    0x3000002, 0x3000003, 0x3000004, 0x3000005, 0x3000007, 0x300000A,
    0x300000B, 0x300000C, 0x300000D, 0x300000F, 0x3000010, 0x3000013,
    0x2000008, 0x6000014, 0x6000015, 0x6000016, 0x7000001};

struct FormatKind {
    const char* format;
    int64_t kind;
};

constexpr FormatKind kFormatKinds[] = {{"pdf", 55}, {"ctpk", 54}, {"cxt", 53},
                                       {"m4b", 49}, {"aax", 35},  {"epub", 51}};

} // namespace

SVDPurchaseHistoryImportItem::SVDPurchaseHistoryImportItem(
    Element element, int64_t preferredVideoQuality, int64_t storeAccountId,
    std::shared_ptr<const SVDImportPayloadRoot> root)
    : SVDQTAPTrackImportItem(std::move(element)), preferredVideoQuality_(preferredVideoQuality),
      storeAccountId_(storeAccountId), root_(std::move(root)) {
    chooseFlavor();
}

void SVDPurchaseHistoryImportItem::chooseFlavor() {
    auto flavors = child(pm::SV3FourCharCode("aefl"));
    if (!flavors)
        return;
    int64_t best = 0;
    for (const auto& flavor : flavors->childElements()) {
        auto quality = flavor->childElementWithCode(pm::SV3FourCharCode("aeHD"));
        const int64_t value = quality ? quality->integerValue() : 0;
        if (quality && value == preferredVideoQuality_) {
            flavor_ = flavor;
            return;
        }
        if (value > best) {
            flavor_ = flavor;
            best = value;
        } else if (!flavor_) {
            flavor_ = flavor;
        }
    }
}

uint32_t SVDPurchaseHistoryImportItem::flavorCodeForPropertyKey(pm::SVImportPropertyKey key) {
    for (const auto& row : kFlavorCodes)
        if (row.key == key)
            return row.code;
    pm::SVLogForCategory(pm::SVLogCategoryImport)
        .fault("flavorDataForPropertyKey passed unknown key %d", int(key));
    std::abort();
}

SVDQTAPImportItem::Element
SVDPurchaseHistoryImportItem::flavorChild(pm::SVImportPropertyKey key) const {
    return flavor_ ? flavor_->childElementWithCode(flavorCodeForPropertyKey(key)) : nullptr;
}

bool SVDPurchaseHistoryImportItem::isValid() {
    return childInteger(pm::SV3FourCharCode("mavl")) != 0 &&
           (getIntegerValue(pm::SVImportPropertyKeyMediaType) & 0x10E48) != 0;
}

pm::SV3ImportValue SVDPurchaseHistoryImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    switch (key) {
    case 0x3000006:
    case 0x3000009:
    case 0x600001C: {
        auto found = flavorChild(key);
        return {true, found ? found->stringValue() : std::string()};
    }
    case 0x6000008: {
        auto found = flavor_ ? flavor_->childElementWithCode(pm::SV3FourCharCode("aeRp")) : nullptr;
        if (!found)
            found = child(pm::SV3FourCharCode("aeRp"));
        return {true, found ? found->stringValue() : std::string()};
    }
    default:
        return SVDQTAPTrackImportItem::getStringValue(key);
    }
}

int64_t SVDPurchaseHistoryImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    for (auto flavorKey : kFlavorIntegerKeys)
        if (flavorKey == key) {
            if (auto found = flavorChild(key))
                return found->integerValue();
            return SVDQTAPTrackImportItem::getIntegerValue(key);
        }
    switch (key) {
    case 0x100001A:
        return pm::SV3ImportDefaultExcludeFromShuffle(getSanitizedMediaType()) ? 1 : 0;
    case 0x500000D:
        return pm::SV3ImportDefaultRememberBookmarkTime(getSanitizedMediaType()) ? 1 : 0;
    case 0x600000B:
        return 1;
    case 0x6000010:
        return storeAccountId_;
    case 0x7000012:
    case 0x7000013:
        return libraryDate(SVDQTAPImportItem::getIntegerValue(key));
    case 0x200001A:
        return purchaseLocationKind();
    default:
        return SVDQTAPTrackImportItem::getIntegerValue(key);
    }
}

int64_t SVDPurchaseHistoryImportItem::purchaseLocationKind() const {
    auto formatChild = flavorChild(0x3000009);
    auto codecChild = flavorChild(0x3000003);
    const std::string format = formatChild ? formatChild->stringValue() : std::string();
    const int64_t codec = codecChild ? codecChild->integerValue() : 0;
    if (format == "m4p")
        return 13;
    if (codec == pm::SV3FourCharCode("mp4a"))
        return 14;
    if (codec == pm::SV3FourCharCode("alac"))
        return 26;
    if (format == "m4v")
        return (childInteger(pm::SV3FourCharCode("aeMk")) & 0x20) ? 5 : 3;
    for (const auto& row : kFormatKinds)
        if (format == row.format)
            return row.kind;
    return 0;
}

float SVDPurchaseHistoryImportItem::getFloatValue(pm::SVImportPropertyKey key) const {
    if (key == 0x2000005)
        if (auto found = flavorChild(key))
            return float(found->integerValue());
    return SVDQTAPTrackImportItem::getFloatValue(key);
}

pm::SV3CPPDataRef SVDPurchaseHistoryImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    if (key == 0x8000001)
        if (auto data = chapterData())
            return data;
    return SVDQTAPTrackImportItem::getDataValue(key);
}

pm::SV3CPPDataRef SVDPurchaseHistoryImportItem::chapterData() const {
    auto url = child(pm::SV3FourCharCode("aeCu"));
    if (!url || !root_)
        return nullptr;
    // Only a small file beneath the media root: the payload names the URL.
    const auto path = SVDImportPayloadRoot::pathOfFileURL(url->stringValue());
    const auto bytes =
        path ? root_->readFile(*path, SVDImportPayloadRoot::kChapterListingLimit) : std::nullopt;
    if (!bytes)
        return nullptr;
    auto plist = platform::readPropertyList(*bytes);
    if (!plist.ok() || !plist->isDictionary())
        return nullptr;
    const auto flattened = pm::SV3Track::flattenedChapterDataFromQTAPInfoDictionary(
        plist->asDictionary(), getPersistentID());
    return pm::SV3MakeCPPData(flattened.data(), flattened.size(), true);
}

std::string SVDPurchaseHistoryImportItem::getDescription() const {
    std::ostringstream out;
    out << "<SVDPurchaseHistoryImportItem " << static_cast<const void*>(this)
        << " purchaseHistoryId=" << getIntegerValue(0x6000006)
        << ", storeId=" << getIntegerValue(0x6000001) << ">";
    return out.str();
}

std::vector<int64_t>
SVDPurchaseHistoryImportItem::getSourceIdentifiers(bool* fromSyncStream) const {
    if (fromSyncStream)
        *fromSyncStream = false;
    return {0, 0, 0, 0, getIntegerValue(0x6000006), 0, 0};
}

std::vector<pm::SV3PredicatePtr> SVDPurchaseHistoryImportItem::getDeduplicationPredicates() const {
    const int64_t h = getIntegerValue(0x6000006);
    const int64_t t = getIntegerValue(0x6000001);
    const int64_t u = getIntegerValue(0x6000029);
    std::vector<pm::SV3PredicatePtr> out;
    if (h != 0)
        out.push_back(equalTo(pm::SV3TrackPropertyPurchaseHistoryID, h));
    if (t != 0) {
        out.push_back(equalTo(pm::SV3TrackPropertyStoreItemID, t));
        out.push_back(allOf({equalTo(pm::SV3TrackPropertyStoreItemID, 0),
                             equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, t)}));
    }
    if (u != 0)
        out.push_back(allOf({equalTo(pm::SV3TrackPropertyStoreItemID, 0),
                             equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, u)}));
    return out;
}

bool SVDPurchaseHistoryImportItem::canInsertIntoPurchasedPlaylist() const {
    return (getIntegerValue(pm::SVImportPropertyKeyMediaType) & 0x408) != 0;
}

} // namespace songvaultd
