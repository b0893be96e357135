/*
 * Reads a track's persistent id from hexadecimal text and its cloud id from a number, then answers
 * the import session for the one property it carries. The constructor does all the parsing; the
 * getters just report the result, and the deduplication predicate finds the track by its
 * persistent id alone.
 */
#include "songlibrary/Daemon/Import/SVDSetCloudIDTrackImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"

#include <cctype>
#include <limits>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr pm::SVImportPropertyKey kCloudLibraryID = 0x6000009;

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

SVDSetCloudIDTrackImportItem::SVDSetCloudIDTrackImportItem(platform::Dictionary mapping)
    : SVDSetCloudIDImportItem(std::move(mapping)) {
    // Read through this->, as the parameter of the same name hides the accessor and has already
    // been moved from.
    const auto id = this->mapping().find("persistent-id");
    if (id == this->mapping().end() || !id->second.isString())
        return;
    // Without a readable persistent id the cloud id stays 0 too, so isValid refuses the entry.
    if (const auto scanned = scanHex(id->second.asString())) {
        setPersistentID(static_cast<int64_t>(*scanned));
        setCloudID(number("cloud-id"));
    }
}

SVDSetCloudIDTrackImportItem::~SVDSetCloudIDTrackImportItem() = default;

std::optional<uint64_t> SVDSetCloudIDTrackImportItem::scanHex(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // The prefix is skipped just when a digit follows: "0x1F" gives 31, while "0xZ" reads the
    // leading 0, stops at the x and gives 0.
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0)
        if (at + 2 < text.size() && hexDigit(text[at + 2]) >= 0)
            at += 2;
    uint64_t value = 0;
    bool digits = false;
    for (; at < text.size() && hexDigit(text[at]) >= 0; ++at) {
        digits = true;
        // Above this limit a shift by 4 would push out set bits. Sixteen digits still fit; a
        // seventeenth after a nonzero first digit gives the maximum, where the value then stays.
        value = value > (std::numeric_limits<uint64_t>::max() >> 4)
                    ? std::numeric_limits<uint64_t>::max()
                    : (value << 4) | uint64_t(hexDigit(text[at]));
    }
    return digits ? std::optional<uint64_t>(value) : std::nullopt;
}

int64_t SVDSetCloudIDTrackImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    return key == kCloudLibraryID ? cloudID() : 0;
}

bool SVDSetCloudIDTrackImportItem::hasValue(pm::SVImportPropertyKey key) const {
    return key == kCloudLibraryID;
}

std::string SVDSetCloudIDTrackImportItem::getDescription() const {
    return describe("<SVDSetCloudIDTrackImportItem ");
}

std::vector<pm::SV3PredicatePtr> SVDSetCloudIDTrackImportItem::getDeduplicationPredicates() const {
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3EntityPropertyPersistentID, getPersistentID())};
}

} // namespace songvaultd
