#pragma once

#include <string>

namespace watch {

// What the watch tool checks on a root before it acts on it.

// A root `watch restore` made: its release record is there.
bool isDeviceRoot(const std::string& root);

// The first folder from the top, of those above the root and the root itself, that the
// device's own users (the install helper, the mobile user) cannot enter; empty when they can
// enter every one. Folders not made yet are left out.
std::string folderDeviceUsersCannotEnter(const std::string& root);

// Whether a kernel answers on the root's kernel socket.
bool kernelServes(const std::string& root);

// What runs on the root, in words ("svcmgr answers on its socket"); empty when nothing does.
std::string whatRunsOn(const std::string& root);

// Whether svcmgr ran the boot tasks since the last boot (a root taken down and not booted).
bool bootTasksRanThisBoot(const std::string& root);

} // namespace watch
