#pragma once

// hopd's queues:
// - "com.velbin.hopd.router" (serial): every piece of the router's state. The client
//   connections' queues target it, so their rows run on it without a further hop; the link's
//   reader threads run their frames on it (inline while it is idle). Nothing on it waits for
//   another queue: calls to clients are one-way or answer back onto it.
// - the link's threads (one accepting, one reading per phone) own only their socket and
//   decoder; writes to a phone are serialised by that phone's own lock. A stream's
//   connection leaves its reader at the attach frame and is handed, via the router's queue,
//   to the client that asked for it.
namespace hopd {
inline constexpr const char* kHOPRouterQueue = "com.velbin.hopd.router";
} // namespace hopd
