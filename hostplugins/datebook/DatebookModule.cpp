// The calendar data-class owner bundle: its one entry point hands the accounts host the
// principal object.
#include "hostplugins/datebook/CDCOCalendarDataClassOwner.h"

extern "C" __attribute__((visibility("default"))) void* CDCOCalendarDataClassOwnerCreate() {
    return static_cast<platform::accounts::ACDDataclassOwner*>(
        new datebook::CDCOCalendarDataClassOwner);
}
