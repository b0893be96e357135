/*
 * Records the four session collaborators in parameter order, so the daemon's identity comes third;
 * the daemon is a reference, and no pointer to it is kept here.
 */
#include "platform/vitalhost/RGCalmtideSessionServer.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGCalmtideSessionServer::RGCalmtideSessionServer(
    std::shared_ptr<VQRecordedObject> client,
    std::shared_ptr<VQRecordedObject> sessionConfiguration, VQVitalhost& daemon,
    std::shared_ptr<VQRecordedObject> delegate)
    : VQRecordedObject("RGCalmtideSessionServer",
                       {VQIdentityOf(client.get()), VQIdentityOf(sessionConfiguration.get()),
                        daemon.identity(), VQIdentityOf(delegate.get())}) {}
