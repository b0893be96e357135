/*
 * Joins a netlink socket to the process events group, then sends the one message that asks for the
 * events.
 */
#include "platform/tube/ProcessEventsConnector.h"

#include <cstdint>
#include <cstring>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sys/socket.h>

namespace platform::tube {

bool listenToProcessEvents(int fd) {
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return false;
    // Room for a netlink header, a connector header and a 32-bit operation: 16 + 20 + 4 = 40
    // bytes, the length nlmsg_len states. Zeroed, so the fields not set below go out as 0.
    alignas(nlmsghdr) unsigned char request[NLMSG_SPACE(sizeof(cn_msg) + sizeof(uint32_t))]{};
    auto* header = reinterpret_cast<nlmsghdr*>(request);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(uint32_t));
    header->nlmsg_type = NLMSG_DONE;
    auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
    message->id = {CN_IDX_PROC, CN_VAL_PROC};
    message->len = sizeof(uint32_t);
    uint32_t op = PROC_CN_MCAST_LISTEN;
    std::memcpy(message->data, &op, sizeof op);
    return ::send(fd, request, header->nlmsg_len, 0) >= 0;
}

} // namespace platform::tube
