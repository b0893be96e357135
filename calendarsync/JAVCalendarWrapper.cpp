/*
 * Builds the update that carries one calendar, either from a live database calendar or from parts
 * the caller already has, and prints it for logs. The default-calendar flags and the old
 * identifier keep their initial values in both factories, so a caller that needs them sets them on
 * the returned wrapper.
 */
#include "calendarsync/JAVCalendarWrapper.h"

#include "platform/log/Format.h"

std::shared_ptr<JAVCalendarWrapper>
JAVCalendarWrapper::initWithCalendarRef(const CalCalendarRef& calendar, bool useAttributes) {
    if (!calendar)
        return nullptr;
    auto wrapper = std::make_shared<JAVCalendarWrapper>();
    if (useAttributes)
        wrapper->attributes_ = JAVCalendarAttributes::initWithCalendar(calendar);
    // A calendar without a store still gives a wrapper, with an empty store identifier; only a
    // null calendar gives none.
    if (auto store = CalCalendarCopyStore(calendar))
        wrapper->storeIdentifier_ = JAVStoreID::initWithStore(store);
    wrapper->calendarIdentifier = CalCalendarCopyUUID(calendar);
    return wrapper;
}

std::shared_ptr<JAVCalendarWrapper>
JAVCalendarWrapper::initWithStoreIdentifier(std::optional<JAVStoreID> storeIdentifier,
                                            std::shared_ptr<JAVCalendarAttributes> attributes,
                                            std::optional<std::string> calendarIdentifier) {
    auto wrapper = std::make_shared<JAVCalendarWrapper>();
    wrapper->storeIdentifier_ = std::move(storeIdentifier);
    wrapper->attributes_ = std::move(attributes);
    wrapper->calendarIdentifier = std::move(calendarIdentifier);
    return wrapper;
}

std::string JAVCalendarWrapper::description() const {
    return platform::log::format("<%@ %p, calendarIdentifier = %@>", "JAVCalendarWrapper",
                                 static_cast<const void*>(this), calendarIdentifier);
}
