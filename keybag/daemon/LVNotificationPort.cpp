/*
 * Receives the key store's messages on one port and passes each to a handler picked from a table
 * by identifier. The port handler runs on a global queue; work on the cache databases and the
 * keybag moves to the queue that owns it, under a transaction that stays open until that work is
 * done. lv_register_notification_port sets gPort once before it enables delivery, so receiveOne
 * can use it without a lock.
 */
#include "keybag/daemon/LVNotificationPort.h"

#include "keybag/backup/LVBackupKeysCache.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/runekeep/LVRunekeepHealth.h"
#include "platform/dispatch/Queue.h"
#include "platform/simkernel/NotificationPort.h"
#include "platform/tube/Transaction.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace lockvaultd {

namespace {

using platform::simkernel::KeyStoreNotificationMessage;

std::shared_ptr<platform::simkernel::NotificationPort> gPort;

void backupKeysArrived(uint32_t, uint32_t) {
    // Begun before the hop to the database queue, so the transaction also covers the time the
    // block waits there.
    auto transaction = platform::tube::Transaction::begin("lockvaultd.backup-keys");
    lv_queues().database->async([transaction] {
        drain_backup_keys();
        transaction->end();
    });
}

void resaveRequested(uint32_t word0, uint32_t word1) {
    if (word0 != 0)
        return; // only the system bag is saved on the key store's request
    auto transaction = platform::tube::Transaction::begin("lockvaultd.resave");
    // Word 1 picks the save mode: 0 gives kLVSaveKeepWipeKey, and any other value, such as 1,
    // gives kLVSaveRollWipeKey.
    bool noRoll = word1 == 0;
    lv_queues().passcode->async([transaction, noRoll] {
        lockvaultd_log("port_msg", "Updating Keybag handle %ld with %s", long(0),
                       noRoll ? "NO EFFACEABLE ROLL" : "EFFACEABLE ROLL");
        LVUpdateKeyBag(0, noRoll ? kLVSaveKeepWipeKey : kLVSaveRollWipeKey);
        transaction->end();
    });
}

void recoveryCompleted(uint32_t, uint32_t word1) {
    lockvaultd_log("port_msg", "jpk notification for recovery completion %d", int32_t(word1));
    handle_recovery_completion(int32_t(word1));
}

struct PortMessageRow {
    int32_t id;
    void (*handle)(uint32_t word0, uint32_t word1);
};

constexpr PortMessageRow kPortMessages[] = {
    {platform::simkernel::kKeyStoreNotifyBackupKeys, backupKeysArrived},
    {platform::simkernel::kKeyStoreNotifyResaveBag, resaveRequested},
    {platform::simkernel::kKeyStoreNotifyRecoveryComplete, recoveryCompleted},
};

void receiveOne() {
    uint8_t buffer[kLVPortReceiveBuffer] = {};
    size_t size = 0;
    uint32_t code = gPort->receive(buffer, sizeof(buffer), &size);
    if (code != platform::simkernel::kPortReceiveSuccess) {
        lockvaultd_log("port_msg", "port_msg error: %x", code);
        return;
    }
    lv_handle_port_message(buffer, size);
}

} // namespace

void lv_handle_port_message(const uint8_t* message, size_t size) {
    // Zero-filled, then copied up to the smaller size: a short message leaves its missing fields 0
    // and a long one is cut, so the copy stays within both buffers.
    KeyStoreNotificationMessage m{};
    std::memcpy(&m, message, std::min(size, sizeof(m)));
    for (const auto& row : kPortMessages) {
        if (row.id == m.header.id) {
            row.handle(m.word0, m.word1);
            return;
        }
    }
    lockvaultd_log("port_msg", "port_msg error: %x", 0);
}

uint32_t lv_register_notification_port() {
    static std::once_flag once;
    // The lambda returns normally even when check-in fails, so it isn't tried again; later calls
    // find gPort empty and answer kJPKNoConnection.
    std::call_once(once, [] {
        auto port = platform::simkernel::NotificationPort::checkIn(kLVNotificationPortName);
        if (!port) {
            lockvaultd_log("register_for_notifications", "failed to create notification port");
            return;
        }
        gPort = *port;
        gPort->setEventHandler(platform::dispatch::globalQueue(), receiveOne);
        gPort->resume();
    });
    if (!gPort)
        return kJPKNoConnection;
    uint32_t code =
        jpk_register_notification_port(*gPort, platform::simkernel::kKeyStoreNotifyBackupKeys);
    // The resave message is registered only if the first registration succeeded, so code holds the
    // first error.
    if (code == 0)
        code =
            jpk_register_notification_port(*gPort, platform::simkernel::kKeyStoreNotifyResaveBag);
    return code;
}

} // namespace lockvaultd
