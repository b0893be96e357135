#pragma once

#include "containers/upcall/QRVUpcallMessage.h"

#include <cstdint>
#include <span>
#include <vector>

// The kernel upcall: container paths of a process the sandbox starts, made when missing.
namespace crated {

// The routine behind the message: 0 and the reply pack buffer's bytes, or a return code.
int32_t server_get_process_containers(std::span<const uint8_t> requestData,
                                      std::vector<uint8_t>* replyData);

// Serves one message; true when it was this server's.
bool demux_server(const QRVUpcallRequestMessage& request, QRVUpcallReplyMessage* reply);

} // namespace crated
