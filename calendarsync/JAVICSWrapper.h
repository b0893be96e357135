#pragma once

#include "calendarsync/JAVCalendarID.h"
#include "calendarsync/JAVICSWrapperMetadata.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/kz/KZChange.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class JAVEventStore;

// One calendar item record: an event series (master and detached occurrences) or a reminder,
// as iCalendar text kept deflated, with side data per item identifier.
class JAVICSWrapper : public platform::kz::KZChange {
public:
    using IdentifierSet = std::set<std::string>;

    // Starts with a fresh random sync ID, or with `syncId`.
    JAVICSWrapper();
    explicit JAVICSWrapper(std::string syncId);

    // The record of one item. `needsInvite` names the identifiers whose invitation status is
    // sent; with an event store an event goes as a minimal record.
    static std::shared_ptr<JAVICSWrapper> wrapperForCalendarItem(const CalCalendarItemRef& item,
                                                                 const IdentifierSet* needsInvite,
                                                                 const JAVEventStore* eventStore);
    // One wrapper per item in order; empty for a null database.
    static std::vector<std::shared_ptr<JAVICSWrapper>>
    wrappersForCalendarItems(const std::vector<CalCalendarItemRef>& items,
                             const CalDatabaseRef& database, const IdentifierSet* needsInvite,
                             const JAVEventStore* eventStore);

    // KZChange
    std::string objectIdentifier() const override { return syncId_; }
    std::string syncId() const override { return syncId_; }
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType::Update;
    }

    // A null ID is refused and logged; the old one stays.
    void setSyncId(const std::optional<std::string>& syncId);

    // The plain text (null clears it). It is kept as written until its deflated form is asked
    // for: in a pass its one reader (the serializer, or the import of a record just received)
    // wants it plain and the wrapper goes after it, so deflating each write cost a fifth of an
    // event's apply and held two copies of the text until that read. Once deflated, the plain
    // copy goes and every read inflates.
    std::optional<platform::Data> ICSData() const;
    void setICSData(std::optional<platform::Data> data);
    const std::optional<platform::Data>& zICSData() const;

    // The metadata of an identifier, made (and kept) when there is none: even a read adds it.
    JAVICSWrapperMetadata& propertiesForCalendarItemIdentifier(const std::string& identifier);
    // Ignores a null object.
    void setMetadata(std::shared_ptr<JAVICSWrapperMetadata> metadata,
                     const std::optional<std::string>& identifier);
    void enumerateCalendarItemIdentifiersUsingBlock(
        const std::function<void(const std::string&)>& block) const;
    std::vector<std::shared_ptr<JAVICSWrapperMetadata>> ICSWrapperMetadata() const;
    const std::map<std::string, std::shared_ptr<JAVICSWrapperMetadata>>& properties() const {
        return properties_;
    }

    void setSelfAttendeeEmail(std::optional<std::string> v, const std::string& id);
    std::optional<std::string> selfAttendeeEmailForIdentifier(const std::string& id);
    void setSelfAttendeeUUID(std::optional<std::string> v, const std::string& id);
    std::optional<std::string> selfAttendeeUUIDForIdentifier(const std::string& id);
    void setSelfOrganizerEmail(std::optional<std::string> v, const std::string& id);
    std::optional<std::string> selfOrganizerEmailForIdentifier(const std::string& id);
    void setSelfOrganizerUUID(std::optional<std::string> v, const std::string& id);
    std::optional<std::string> selfOrganizerUUIDForIdentifier(const std::string& id);
    void setExternalID(std::optional<std::string> v, const std::string& id);
    std::optional<std::string> externalIDForIdentifier(const std::string& id);
    void setInvitationStatus(uint32_t status, const std::string& id);
    std::optional<uint32_t> invitationStatusForIdentifier(const std::string& id);
    void setAttendeeStatus(int32_t status, const std::string& id);
    int32_t attendeeStatusForIdentifier(const std::string& id);
    void setCalInvitationChangePropertyFlags(uint32_t flags, const std::string& id);
    uint32_t calInvitationChangedPropertyFlagsForIdentifier(const std::string& id);
    int32_t entityTypeForCalendarItemWithIdentifier(const std::string& id);

    std::string description() const;

    bool isTaskCompleted() const { return taskCompleted; }

    bool taskCompleted = false;
    bool isReminderWithLocation = false;
    std::optional<JAVCalendarID> calendarIdentifier;
    std::optional<std::string> oldCalendarIdentifier;
    std::optional<std::string> oldIdentifier;
    std::optional<std::string> nuevoIdentifier;
    int32_t calendarItemCount = 0;
    std::optional<std::string> title;
    double taskCompletionDate = 0;

private:
    void setProperties(const std::vector<CalCalendarItemRef>& items,
                       const IdentifierSet* needsInvite, bool sendAllProperties,
                       const JAVEventStore* eventStore, const CalCalendarRef& calendar,
                       const CalEventRef& originalEvent);
    void setAllProperties(const CalCalendarItemRef& item, const std::string& identifier,
                          const IdentifierSet* needsInvite, const JAVEventStore* eventStore,
                          const CalCalendarRef& calendar);
    void setMinimalProperties(const CalCalendarItemRef& item, const std::string& identifier);

    std::string syncId_;
    mutable std::mutex icsMutex_;                    // a read may deflate the text: reads stay safe
    mutable std::optional<platform::Data> plainICS_; // as written, until deflated
    mutable std::optional<platform::Data> zICSData_;
    std::map<std::string, std::shared_ptr<JAVICSWrapperMetadata>> properties_;
};
