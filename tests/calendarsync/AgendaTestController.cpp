/*
 * Sets up a delegate and serializer for each session and passes incoming records to the event
 * store. For a sending session, startSession keeps the fetched changes in sending_ until
 * sessionEnded takes them and, if there was no error, runs their completion. The mutex covers the
 * current session, those changes and the last error; the counters are atomic.
 */
#include "tests/calendarsync/AgendaTestController.h"

#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVProtobufSerializer.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncWindow.h"

namespace storetest {

bool AgendaTestController::startSession(platform::kz::KZService&,
                                        const std::shared_ptr<platform::kz::KZSession>& session,
                                        platform::Error*) {
    auto delegate = std::make_shared<JAVSyncSession>();
    delegate->setEnvironment(environment_);
    if (session->isSending()) {
        auto changes = store_->changeObserver()->fetchChanges();
        delegate->setChangeArray(changes);
        delegate->setChangeCount(int64_t(changes->count()));
        delegate->setStart(JAVSyncWindow::currentAbsoluteTime());
        // This lock ends with the if block. It must be released before the lock below, because
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(mutex_);
        sending_ = changes;
    }
    session->setDelegate(delegate);
    session->setSerializer(std::make_shared<JAVProtobufSerializer>());
    std::lock_guard lock(mutex_);
    session_ = delegate;
    return true;
}

void AgendaTestController::sessionEnded(platform::kz::KZService&,
                                        const std::shared_ptr<platform::kz::KZSession>&,
                                        const std::optional<platform::Error>& error) {
    std::shared_ptr<JAVChangeArray> sent;
    {
        std::lock_guard lock(mutex_);
        session_.reset();
        // Taking the changes out of sending_ means their completion runs at most once. After an
        // error they are dropped without it.
        sent = std::exchange(sending_, nullptr);
        endError_ = error;
    }
    // Runs outside the lock, so the completion may call lastEndError() without deadlocking.
    if (sent && !error && sent->completion)
        sent->completion();
    // Counted last: once ended() has risen, the error is stored and the completion has returned.
    ++ended_;
}

std::optional<platform::Error> AgendaTestController::lastEndError() const {
    std::lock_guard lock(mutex_);
    return endError_;
}

// A change of another class, or a null one, fails all three casts and is only counted in
// unrouted_.
void AgendaTestController::createOrUpdateKZObject(
    const std::shared_ptr<platform::kz::KZChange>& change) {
    if (auto s = std::dynamic_pointer_cast<JAVStoreWrapper>(change))
        return store_->updateStore(s);
    if (auto c = std::dynamic_pointer_cast<JAVCalendarWrapper>(change))
        return store_->updateCalendar(c);
    if (auto i = std::dynamic_pointer_cast<JAVICSWrapper>(change))
        return store_->updateICS(i);
    ++unrouted_;
}

void AgendaTestController::deleteKZObject(const std::shared_ptr<platform::kz::KZChange>& change) {
    if (auto d = std::dynamic_pointer_cast<JAVDeletionWrapper>(change))
        return store_->deleteItem(d);
    ++unrouted_;
}

void AgendaTestController::removeAllItems() {
    store_->removeAllItems();
}

} // namespace storetest
