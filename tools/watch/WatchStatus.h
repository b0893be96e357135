#pragma once

#include <string>

namespace watch {

// `watch status ROOT`: whether the watch is up, its parts, the daemons svcmgr runs (pid,
// starts, last exit), what holds each busy and where each log is. 0 when it is up, 3 when not.
int status(const std::string& root);
// `watch logs ROOT [NAME]`: svcmgr's log, or the log of a part or daemon (by label or by the
// label's last word); each file under a "==> path <==" heading when there are two.
int logs(const std::string& root, const std::string& name);

} // namespace watch
