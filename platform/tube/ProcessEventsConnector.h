#pragma once

namespace platform::tube {

// Binds a NETLINK_CONNECTOR socket to the kernel's process events and asks for them (fork,
// exec, exit). False with errno set when the kernel refuses (no connector, no CAP_NET_ADMIN).
bool listenToProcessEvents(int fd);

} // namespace platform::tube
