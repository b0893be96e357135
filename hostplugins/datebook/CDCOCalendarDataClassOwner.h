#pragma once

#include "platform/accounts/ACAccountStore.h"
#include "platform/accounts/ACDDataclassOwner.h"
#include "platform/caldb/CalendarDatabase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace datebook {

class AGEventsDataclassOwner;
class AGRemindersDataclassOwner;
class AGDataclassKindOwner;

// The accounts host's owner of calendars and reminders: each question goes to the owner of
// its data class. It keeps the calendar database and the account store it opened first, and
// the client identifier the database's change records name.
class CDCOCalendarDataClassOwner : public platform::accounts::ACDDataclassOwner {
public:
    CDCOCalendarDataClassOwner();
    ~CDCOCalendarDataClassOwner() override;

    // The class method: calendars, then reminders.
    static std::vector<std::string> dataclassesOfClass();

    std::vector<std::string> dataclasses() const override;
    Actions actionsForAddingAccount(const platform::accounts::ACAccountRef& account,
                                    const std::string& dataclass) override;
    Actions actionsForDeletingAccount(const platform::accounts::ACAccountRef& account,
                                      const std::string& dataclass) override;
    Actions actionsForEnablingDataclassOnAccount(const platform::accounts::ACAccountRef& account,
                                                 const std::string& dataclass) override;
    Actions actionsForDisablingDataclassOnAccount(const platform::accounts::ACAccountRef& account,
                                                  const std::string& dataclass) override;
    bool performAction(const platform::accounts::ACDataclassAction& action,
                       const platform::accounts::ACAccountRef& account,
                       const std::vector<platform::accounts::ACAccountRef>& children,
                       const std::string& dataclass) override;

    // Null while the file cannot be opened; tried again at the next use.
    const CalDatabaseRef& calDatabase();
    const platform::accounts::ACAccountStore& accountStore();
    void setClientIdentifier(const std::string& identifier);
    const std::string& clientIdentifier() const { return clientIdentifier_; }

    std::string _QZAccountIdentifierForAccount(
        const platform::accounts::ACAccountRef& account,
        const std::vector<platform::accounts::ACAccountRef>& children) const;
    bool mergeEntityType(int type, const CalStoreRef& from, const CalStoreRef& to,
                         const CalDatabaseRef& db);
    // The calendars of the store that must not go up to a server. They are left where they
    // are and kept out of the merge: removing them would delete the wearer's own subscribed,
    // shared and read-only calendars from the store they came from.
    std::vector<CalCalendarRef> _cleanKeepAwayFromServerCalsInStore(const CalStoreRef& store);

private:
    AGDataclassKindOwner& ownerFor(const std::string& dataclass);

    CalDatabaseRef calDatabase_;
    std::optional<platform::accounts::ACAccountStore> accountStore_;
    std::unique_ptr<AGEventsDataclassOwner> eventsOwner_;
    std::unique_ptr<AGRemindersDataclassOwner> remindersOwner_;
    std::string clientIdentifier_;
};

} // namespace datebook
