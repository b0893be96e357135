/*
 * Defines the string constants that name the entries of an operation request, with separate
 * prefixes for options and attributes, so the two kinds cannot collide even in one dictionary.
 * Both sides of the connection must use equal strings, so changing a value here breaks exchange
 * with a process built with the old one.
 */
#pragma once

// The keys of a database operation request, shared by the daemon and its clients: the
// options every type reads, and each type's attributes. The strings are the names.
namespace platform::medialib {

// Options.
inline constexpr const char* SVDatabaseOperationOptionTransactionIdentifierKey =
    "SVDatabaseOperationOptionTransactionIdentifierKey";
inline constexpr const char* SVDatabaseOperationOptionReadOnlyKey =
    "SVDatabaseOperationOptionReadOnlyKey";
// Neither the constant nor its string ends in "Key", unlike the other options, and the spelling
// has to stay as it is to match.
inline constexpr const char* SVDatabaseOperationOptionEnqueueSerially =
    "SVDatabaseOperationOptionEnqueueSerially";
inline constexpr const char* SVDatabaseOperationOptionPriorityLevelKey =
    "SVDatabaseOperationOptionPriorityLevelKey";
inline constexpr const char* SVDatabaseOperationOptionDatabasePathKey =
    "SVDatabaseOperationOptionDatabasePathKey";

// Attributes.
inline constexpr const char* SVDatabaseOperationAttributeTestWaitTimeInterval =
    "SVDatabaseOperationAttributeTestWaitTimeInterval";
inline constexpr const char* SVDatabaseOperationAttributePersistentIDsArrayKey =
    "SVDatabaseOperationAttributePersistentIDsArrayKey";
inline constexpr const char* SVDatabaseOperationAttributePropertiesKey =
    "SVDatabaseOperationAttributePropertiesKey";
inline constexpr const char* SVDatabaseOperationAttributeValuesKey =
    "SVDatabaseOperationAttributeValuesKey";
inline constexpr const char* SVDatabaseOperationAttributeEntityClassKey =
    "SVDatabaseOperationAttributeEntityClassKey";
inline constexpr const char* SVDatabaseOperationAttributeStatementsKey =
    "SVDatabaseOperationAttributeStatementsKey";
inline constexpr const char* SVDatabaseOperationAttributeBundleIDKey =
    "SVDatabaseOperationAttributeBundleIDKey";
inline constexpr const char* SVDatabaseOperationAttributeEntityURLsArrayKey =
    "SVDatabaseOperationAttributeEntityURLsArrayKey";
inline constexpr const char* SVDatabaseOperationAttributeArtworkTokenKey =
    "SVDatabaseOperationAttributeArtworkTokenKey";
inline constexpr const char* SVDatabaseOperationAttributeArtworkInterestDataKey =
    "SVDatabaseOperationAttributeArtworkInterestDataKey";
inline constexpr const char* SVDatabaseOperationAttributeTrackSourceKey =
    "SVDatabaseOperationAttributeTrackSourceKey";

// The downloads of one run, in order, and the keys of each one's dictionary.
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetsListKey =
    "SVDatabaseOperationAttributeDownloadedAssetsListKey";
// This key and the six after it belong inside each element of the downloaded assets list, not
// beside the list among the operation's attributes.
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetEntityTypeKey =
    "SVDatabaseOperationAttributeDownloadedAssetEntityTypeKey";
// Spelled "PersistentId" here but "PersistentIDs" in the array key above; dictionary lookups are
// case-sensitive, so the difference matters.
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetPersistentIdKey =
    "SVDatabaseOperationAttributeDownloadedAssetPersistentIdKey";
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetTrackPathKey =
    "SVDatabaseOperationAttributeDownloadedAssetTrackPathKey";
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetProtectionTypeKey =
    "SVDatabaseOperationAttributeDownloadedAssetProtectionTypeKey";
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetLyricsPathKey =
    "SVDatabaseOperationAttributeDownloadedAssetLyricsPathKey";
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetArtworkPathKey =
    "SVDatabaseOperationAttributeDownloadedAssetArtworkPathKey";
inline constexpr const char* SVDatabaseOperationAttributeDownloadedAssetSavantDataPathKey =
    "SVDatabaseOperationAttributeDownloadedAssetSavantDataPathKey";

// A statement of a bulk execution travels as a dictionary of its text and its parameters.
inline constexpr const char* SVDatabaseStatementSQLKey = "SVDatabaseStatementSQL";
// The strings of the two statement keys drop the "Key" that ends their constants, so the string
// cannot be derived from the constant's name as it can for the keys above. Use the constants
// rather than typing the text.
inline constexpr const char* SVDatabaseStatementParametersKey = "SVDatabaseStatementParameters";

} // namespace platform::medialib
