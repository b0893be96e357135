/*
 * Writes the consent prompt's English strings into the framework bundle under a given root.
 * PRVInstallStringsBundle makes the language directory, gathers button labels, titles and
 * information paragraphs into one dictionary, and has writeTable turn it into a property list
 * file. The face-unlock title goes through the same helper into a second file. The first failure
 * is returned at once, so an error on the second file leaves the first in place.
 */
#include "consent/launch/PRVStringsBundle.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace grantd {

using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kBundle = "/System/Library/PrivateFrameworks/PRV.framework";

struct ServiceText {
    // Becomes the end of the string's key, so it must be spelled exactly as in the service table.
    std::string_view service;
    std::string_view title; // one object placeholder: the app's name
    std::string_view info;  // the information paragraph, when the service has one
};

// Titles of the services that may prompt; the face-unlock title lives in its own table.
constexpr std::array<ServiceText, 15> kTexts{{
    {"kPRVServiceAddressBook", "\u201c%@\u201d Would Like to Access Your Contacts", ""},
    {"kPRVServiceCalendar", "\u201c%@\u201d Would Like to Access Your Calendar", ""},
    {"kPRVServiceReminders", "\u201c%@\u201d Would Like to Access Your Reminders", ""},
    {"kPRVServicePhotos", "\u201c%@\u201d Would Like to Access Your Photos", ""},
    {"kPRVServicePhotosAdd", "\u201c%@\u201d Would Like to Add to Your Photos", ""},
    {"kPRVServiceBluetoothPeripheral", "\u201c%@\u201d Would Like to Use Bluetooth", ""},
    {"kPRVServiceMicrophone", "\u201c%@\u201d Would Like to Access the Microphone", ""},
    {"kPRVServiceCamera", "\u201c%@\u201d Would Like to Access the Camera", ""},
    {"kPRVServiceMotion", "\u201c%@\u201d Would Like to Access Your Motion & Fitness Activity", ""},
    {"kPRVServiceKeyboardNetwork", "Allow \u201c%@\u201d Full Access?", ""},
    {"kPRVServiceAspenrow", "\u201c%@\u201d Would Like to Access Your Home Data", ""},
    {"kPRVServiceSongvault", "\u201c%@\u201d Would Like to Access Your Music Library", ""},
    {"kPRVServiceSpeechRecognition", "\u201c%@\u201d Would Like to Access Speech Recognition",
     "Speech data from this app will be sent to be recognised; \u201c%@\u201d receives the text."},
    {"kPRVServiceOrvid", "\u201c%@\u201d Would Like to Access Your Health Records",
     "Health records stay on this watch; \u201c%@\u201d reads only what you allow."},
    {"kPRVServiceCalls", "\u201c%@\u201d Would Like to Access Your Call History", ""},
}};

// Kept out of kTexts because the loop over those rows fills the main table only.
constexpr std::string_view kVisagekeyTitle = "Do you want to allow \u201c%@\u201d to use Face Unlock?";

// The table name is given without its extension: "Localizable" is written to "Localizable.strings"
// in the directory.
platform::Status writeTable(const std::string& directory, const char* table, const Dictionary& strings) {
    auto xml = platform::writeXmlPropertyList(Value(strings));
    if (!xml)
        return xml.error();
    std::string contents(xml->begin(), xml->end());
    return platform::writeFileAtomically(directory + "/" + table + ".strings", contents);
}

} // namespace

platform::Status PRVInstallStringsBundle(const std::string& hostRoot) {
    const std::string directory = hostRoot + kBundle + "/en.lproj";
    std::error_code ec;
    // Missing parents are created too, and an existing directory is no error, so installing again
    // rewrites the tables.
    std::filesystem::create_directories(directory, ec);
    if (ec)
        return platform::Error::posix(ec.value(), "making " + directory);
    Dictionary strings{{"REQUEST_ACCESS_ALLOW", Value("OK")},
                       {"REQUEST_ACCESS_DENY", Value("Don\u2019t Allow")}};
    for (const auto& text : kTexts) {
        // The camera row, for example, is stored under "REQUEST_ACCESS_SERVICE_kPRVServiceCamera".
        strings["REQUEST_ACCESS_SERVICE_" + std::string(text.service)] = Value(std::string(text.title));
        // A service without a paragraph gets no key at all, not an empty string. Two rows have
        // one, speech recognition and kPRVServiceOrvid, the same two that set alertInfoString in
        // the service table; the two have to be kept in step.
        if (!text.info.empty())
            strings["REQUEST_ACCESS_INFO_SERVICE_" + std::string(text.service)] =
                Value(std::string(text.info));
    }
    if (auto status = writeTable(directory, "Localizable", strings); !status)
        return status;
    return writeTable(directory, "Localizable-Q41",
                      Dictionary{{"REQUEST_ACCESS_SERVICE_kPRVServiceVisagekey",
                                  Value(std::string(kVisagekeyTitle))}});
}

} // namespace grantd
