/*
 * Copies the properties of a calendar store into a record, and writes a record back to a store
 * where the two differ. One constant table ties each property to its member, its getter and setter
 * and its log wording; reading walks it with readRow, applying walks it with applyRow, which also
 * logs each change. A property added to the table is thus read, compared and written without
 * further code, while description lists the properties by hand and needs its own line.
 * isLocalStore stays outside the table and is derived from the type on reading.
 */
#include "calendarsync/JAVStoreAttributes.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/ZULObfuscate.h"
#include "platform/log/Format.h"

#include <array>

namespace {

using Attributes = JAVStoreAttributes;
using OptString = std::optional<std::string>;
using OptInt = std::optional<int32_t>;

// Selects which member pointer, getter and setter of a row are in use. Number is an integer that
// may be missing, Int one that always has a value.
enum class Kind { String, Number, Int, Bool };
// How a change of the property is logged.
enum class Message { Property, Name, Enabled, NamedArgument };

// One stored property: its member, the store's getter and setter, and how it is logged.
struct Row {
    // The builders below fill the first four fields by position, so the order here and there must
    // agree.
    const char* property;
    Kind kind;
    Message message;
    // Affects what the change message prints, not what is written to the store; it is consulted
    // for strings only.
    bool redacted;
    // From here on, a row sets the member, getter and setter of its kind and leaves the others
    // null. A kind that did not match them would send readRow and applyRow through a null pointer.
    OptString Attributes::*string = nullptr;
    OptInt Attributes::*number = nullptr;
    int32_t Attributes::*integer = nullptr;
    bool Attributes::*flag = nullptr;
    OptString (*getString)(const CalStoreRef&) = nullptr;
    void (*setString)(const CalStoreRef&, const OptString&) = nullptr;
    OptInt (*getNumber)(const CalStoreRef&) = nullptr;
    void (*setNumber)(const CalStoreRef&, OptInt) = nullptr;
    int (*getInteger)(const CalStoreRef&) = nullptr;
    void (*setInteger)(const CalStoreRef&, int) = nullptr;
    bool (*getFlag)(const CalStoreRef&) = nullptr;
    void (*setFlag)(const CalStoreRef&, bool) = nullptr;
};

// Ties the kind to its pointers in one place; the parameter types let the compiler reject a member
// or accessor of another kind.
constexpr Row stringRow(const char* property, OptString Attributes::*member,
                        OptString (*get)(const CalStoreRef&),
                        void (*set)(const CalStoreRef&, const OptString&), bool redacted,
                        Message message = Message::Property) {
    Row row{property, Kind::String, message, redacted};
    row.string = member;
    row.getString = get;
    row.setString = set;
    return row;
}

constexpr Row flagRow(const char* property, bool Attributes::*member,
                      bool (*get)(const CalStoreRef&), void (*set)(const CalStoreRef&, bool),
                      Message message = Message::Property) {
    Row row{property, Kind::Bool, message, false};
    row.flag = member;
    row.getFlag = get;
    row.setFlag = set;
    return row;
}

// Takes no parameters because defaultAlarmOffset is the one property of this kind in the table.
constexpr Row numberRow() {
    Row row{"defaultAlarmOffset", Kind::Number, Message::Property, false};
    row.number = &Attributes::defaultAlarmOffset;
    row.getNumber = CalStoreCopyDefaultAlarmOffset;
    row.setNumber = CalStoreSetDefaultAlarmOffset;
    return row;
}

constexpr Row typeRow() {
    Row row{"type", Kind::Int, Message::Property, false};
    row.integer = &Attributes::type;
    row.getInteger = CalStoreGetType;
    row.setInteger = CalStoreSetType;
    return row;
}

// Properties 1 to 19, in the order of the wire message; isLocalStore is never written.
constexpr std::array<Row, 19> kRows = {
    stringRow("name", &Attributes::name, CalStoreCopyName, CalStoreSetName, true, Message::Name),
    numberRow(),
    typeRow(),
    flagRow("isEnabled", &Attributes::isEnabled, CalStoreIsEnabled, CalStoreSetEnabled,
            Message::Enabled),
    flagRow("isFacebook", &Attributes::isFacebook, CalStoreIsFacebook, CalStoreSetIsFacebook,
            Message::NamedArgument),
    flagRow("usesSelfAttendee", &Attributes::usesSelfAttendee, CalStoreUsesSelfAttendee,
            CalStoreSetUsesSelfAttendee),
    stringRow("constraintsDescriptionPath", &Attributes::constraintsDescriptionPath,
              CalStoreCopyConstraintsDescriptionPath, CalStoreSetConstraintsDescriptionPath, false),
    stringRow("externalID", &Attributes::externalID, CalStoreCopyExternalID, CalStoreSetExternalID,
              true),
    stringRow("externalModificationTag", &Attributes::externalModificationTag,
              CalStoreCopyExternalModificationTag, CalStoreSetExternalModificationTag, false),
    stringRow("creatorBundleID", &Attributes::creatorBundleID, CalStoreCopyCreatorBundleID,
              CalStoreSetCreatorBundleID, true),
    stringRow("creatorCodeSigningIdentity", &Attributes::creatorCodeSigningIdentity,
              CalStoreCopyCreatorCodeSigningIdentity, CalStoreSetCreatorCodeSigningIdentity, true),
    stringRow("accountPersistentID", &Attributes::accountPersistentID,
              CalStoreCopyAccountPersistentID, CalStoreSetAccountPersistentID, true),
    flagRow("supportsSharedCalendars", &Attributes::supportsSharedCalendars,
            CalStoreSupportsSharedCalendars, CalStoreSetSupportsSharedCalendars),
    flagRow("allowsTasks", &Attributes::allowsTasks, CalStoreAllowsTasks, CalStoreSetAllowsTasks),
    flagRow("allowsEvents", &Attributes::allowsEvents, CalStoreAllowsEvents,
            CalStoreSetAllowsEvents),
    flagRow("allowsCalendarAddDeleteModify", &Attributes::allowsCalendarAddDeleteModify,
            CalStoreAllowsCalendarAddDeleteModify, CalStoreSetAllowsCalendarAddDeleteModify),
    flagRow("onlyCreatorCanModify", &Attributes::onlyCreatorCanModify, CalStoreOnlyCreatorCanModify,
            CalStoreSetOnlyCreatorCanModify),
    flagRow("snoozeAlarmRequiresDetach", &Attributes::snoozeAlarmRequiresDetach,
            CalStoreSnoozeAlarmRequiresDetach, CalStoreSetSnoozeAlarmRequiresDetach),
    flagRow("supportsAlarmAcknowledgedDate", &Attributes::supportsAlarmAcknowledgedDate,
            CalStoreSupportsAlarmAcknowledgedDate, CalStoreSetSupportsAlarmAcknowledgedDate),
};

// A string or number missing in the store becomes missing in the record too, replacing whatever
// the member held.
void readRow(const Row& row, Attributes& a, const CalStoreRef& store) {
    switch (row.kind) {
    case Kind::String:
        a.*row.string = row.getString(store);
        break;
    case Kind::Number:
        a.*row.number = row.getNumber(store);
        break;
    case Kind::Int:
        a.*row.integer = row.getInteger(store);
        break;
    case Kind::Bool:
        a.*row.flag = row.getFlag(store);
        break;
    }
}

// A value as the change message prints it.
OptString printed(const Row& row, const OptString& text) {
    return row.redacted ? ZULObfuscate(text) : text;
}

std::string printed(bool flag) {
    return flag ? "YES" : "NO";
}

// A missing number stays missing, which keeps an absent offset from being printed as 0.
OptString printed(const OptInt& number) {
    return number ? OptString(std::to_string(*number)) : std::nullopt;
}

void logChange(const Row& row, const OptString& from, const OptString& to, const OptString& id) {
    // Closes the bracket that each message opens and adds the places for the new value and the ID,
    // so from, to and id have to be passed in that order.
    static constexpr const char* kTail = "] to [%@].  Store's persistent ID: [%{public}@]";
    switch (row.message) {
    case Message::Name:
        JAVDaemonLog().notice(std::string("Store's 'name' has changed from [%@") + kTail, from, to,
                              id);
        return;
    case Message::Enabled:
        JAVDaemonLog().notice(
            std::string("Store's 'enabled' property has changed from [%@") + kTail, from, to, id);
        return;
    case Message::NamedArgument:
        JAVDaemonLog().notice(std::string("Store's '%@' property has changed from [%@") + kTail,
                              ZULObfuscate(OptString(row.property)), from, to, id);
        return;
    case Message::Property:
        // The name becomes part of the format string itself, so a property name in the table must
        // not contain a percent sign.
        JAVDaemonLog().notice(std::string("Store's '") + row.property +
                                  "' property has changed from [%@" + kTail,
                              from, to, id);
        return;
    }
}

// Writes the record's value when the store's differs; true when it did.
bool applyRow(const Row& row, const Attributes& a, const CalStoreRef& store, const OptString& id) {
    switch (row.kind) {
    case Kind::String: {
        // The old value is read before the write because both the comparison and the log need it.
        // Missing and empty text count as different; two missing ones are equal and leave the
        // store untouched.
        OptString current = row.getString(store);
        if (current == a.*row.string)
            return false;
        row.setString(store, a.*row.string);
        logChange(row, printed(row, current), printed(row, a.*row.string), id);
        return true;
    }
    case Kind::Number: {
        OptInt current = row.getNumber(store);
        // For example, a store without an offset and a record with -900 lead to a write and a log
        // from nothing to -900; with -900 on both sides nothing is written or logged.
        if (current == a.*row.number)
            return false;
        row.setNumber(store, a.*row.number);
        logChange(row, printed(current), printed(a.*row.number), id);
        return true;
    }
    case Kind::Int: {
        int current = row.getInteger(store);
        if (current == a.*row.integer)
            return false;
        row.setInteger(store, a.*row.integer);
        logChange(row, std::to_string(current), std::to_string(a.*row.integer), id);
        return true;
    }
    case Kind::Bool: {
        bool current = row.getFlag(store);
        if (current == a.*row.flag)
            return false;
        row.setFlag(store, a.*row.flag);
        logChange(row, printed(current), printed(a.*row.flag), id);
        return true;
    }
    }
    // Each kind returns inside the switch, so only a value outside the enumeration gets here.
    return false;
}

} // namespace

std::shared_ptr<JAVStoreAttributes> JAVStoreAttributes::initWithStore(const CalStoreRef& store) {
    if (!store)
        return nullptr;
    auto attributes = std::make_shared<JAVStoreAttributes>();
    for (const Row& row : kRows)
        readRow(row, *attributes, store);
    // Has to follow the loop, which fills in the type. A later change of type in the record does
    // not update this flag.
    attributes->isLocalStore = attributes->type == kCalStoreTypeLocal;
    return attributes;
}

bool JAVStoreAttributes::applyToStore(const CalStoreRef& store,
                                      const CalDatabaseRef& database) const {
    // The database is only checked for presence; the changes go through the store's setters, and
    // no save is made here.
    if (!store || !database)
        return false;
    // Taken from the record, so the messages name the ID being applied even while the store still
    // holds another one.
    const OptString id = ZULObfuscate(accountPersistentID);
    JAVDaemonLog().notice("Starting configuration of store with persistent ID: [%{public}@].", id);
    bool changed = false;
    // The |= calls applyRow for each row whatever came before; a short-circuiting || would skip
    // the rows after the first change.
    for (const Row& row : kRows)
        changed |= applyRow(row, *this, store, id);
    JAVDaemonLog().notice("Completed configuration of store with persistent ID: [%{public}@].", id);
    return changed;
}

std::string JAVStoreAttributes::description() const {
    using platform::log::format;
    std::string d = format("<JAVStoreAttributes (%p)\n", static_cast<const void*>(this));
    d += format("  name: %@\n", name);
    // Goes through printed so that a missing offset can be shown as such; the flags below come out
    // as 1 or 0, not as the YES or NO of the change messages.
    d += format("  defaultAlarmOffset: %@\n", printed(defaultAlarmOffset));
    d += format("  type: %d\n", type);
    d += format("  isEnabled: %d\n", isEnabled);
    d += format("  isFacebook: %d\n", isFacebook);
    d += format("  usesSelfAttendee: %d\n", usesSelfAttendee);
    d += format("  constraintsDescriptionPath: %@\n", constraintsDescriptionPath);
    d += format("  externalID: %@\n", externalID);
    d += format("  externalModificationTag: %@\n", externalModificationTag);
    d += format("  creatorBundleID: %@\n", creatorBundleID);
    d += format("  creatorCodeSigningIdentity: %@\n", creatorCodeSigningIdentity);
    d += format("  accountPersistentID: %@\n", accountPersistentID);
    d += format("  supportsSharedCalendars: %d\n", supportsSharedCalendars);
    d += format("  allowsTasks: %d\n", allowsTasks);
    d += format("  allowsEvents: %d\n", allowsEvents);
    d += format("  allowsCalendarAddModifyDelete: %d\n", allowsCalendarAddDeleteModify);
    d += format("  onlyCreatorCanModify: %d\n", onlyCreatorCanModify);
    d += format("  snoozeAlarmRequiresDetach: %d\n", snoozeAlarmRequiresDetach);
    d += format("  supportsAlarmAcknowledgedDate: %d\n", supportsAlarmAcknowledgedDate);
    d += format("  isLocalStore: %d\n", isLocalStore);
    return d + ">";
}
