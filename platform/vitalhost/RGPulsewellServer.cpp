/*
 * Both ways of making a server end in one constructor, which records the client's identity, or
 * null for none, and keeps no pointer to it.
 */
#include "platform/vitalhost/RGPulsewellServer.h"

#include "platform/vitalhost/VQRecordingLedger.h"

std::shared_ptr<RGPulsewellServer>
RGPulsewellServer::serverWithClient(std::shared_ptr<VQRecordedObject> client) {
    return std::make_shared<RGPulsewellServer>(std::move(client));
}

RGPulsewellServer::RGPulsewellServer(std::shared_ptr<VQRecordedObject> client)
    : VQRecordedObject("RGPulsewellServer",
                       {VQIdentityOf(client.get()), platform::Dictionary{{"plugin", true}}}) {}
