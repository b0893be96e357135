#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace platform::fs {

// lchown(2): the entry itself, never a link's target; 0, or -1 and errno.
int lchownItem(const char* path, uid_t owner, gid_t group);

// Makes every lchown whose path the predicate picks fail with errnum without touching the
// entry; an empty predicate ends it. Tests use it for an entry that cannot be re-owned.
void failLchownsForTesting(std::function<bool(const std::string& path)> predicate, int errnum);

} // namespace platform::fs
