/*
 * Records the same six arguments as VQCurrentActivityCacheDemoQueryServer, in the same order, with
 * the cache manager as a seventh.
 */
#include "platform/vitalhost/VQCurrentActivityCacheQueryServer.h"

#include "platform/vitalhost/VQRecordingLedger.h"

// The objects are only asked for their identities; the pointers are let go once the constructor is
// done, so a server keeps none of them alive.
VQCurrentActivityCacheQueryServer::VQCurrentActivityCacheQueryServer(
    const platform::Uuid& queryUUID, std::shared_ptr<VQRecordedObject> dataObject,
    std::shared_ptr<VQRecordedObject> clientProxy, std::shared_ptr<VQRecordedObject> client,
    std::shared_ptr<VQRecordedObject> delegate, std::shared_ptr<VQProfile> profile,
    std::shared_ptr<VQActivityCacheManager> activityCacheManager)
    : VQRecordedObject("VQCurrentActivityCacheQueryServer",
                       {queryUUID.string(), VQIdentityOf(dataObject.get()),
                        VQIdentityOf(clientProxy.get()), VQIdentityOf(client.get()),
                        VQIdentityOf(delegate.get()), VQIdentityOf(profile.get()),
                        VQIdentityOf(activityCacheManager.get())}) {}
