/*
 * Records the query's UUID as text and five objects by identity, null for one not given, and holds
 * on to none of them.
 */
#include "platform/vitalhost/VQCurrentActivityCacheDemoQueryServer.h"

#include "platform/vitalhost/VQRecordingLedger.h"

// The list's order is the order in the ledger entry, so moving an argument shifts the positions a
// reader of constructions() sees.
VQCurrentActivityCacheDemoQueryServer::VQCurrentActivityCacheDemoQueryServer(
    const platform::Uuid& queryUUID, std::shared_ptr<VQRecordedObject> dataObject,
    std::shared_ptr<VQRecordedObject> clientProxy, std::shared_ptr<VQRecordedObject> client,
    std::shared_ptr<VQRecordedObject> delegate, std::shared_ptr<VQProfile> profile)
    : VQRecordedObject("VQCurrentActivityCacheDemoQueryServer",
                       {queryUUID.string(), VQIdentityOf(dataObject.get()),
                        VQIdentityOf(clientProxy.get()), VQIdentityOf(client.get()),
                        VQIdentityOf(delegate.get()), VQIdentityOf(profile.get())}) {}
