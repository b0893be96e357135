#pragma once

#include <string>

namespace watch {

// Each prints what it did and answers the process's exit status.
int restore(const std::string& root);
int boot(const std::string& root);
// A software update: the next build version, a migration context saying why, then a boot.
int update(const std::string& root);
int layout(const std::string& root);
int answers(const std::string& root);
// The key store's system bag and lock state (simkernel must run) and the keybag files.
int keybags(const std::string& root);
// The booted watch's user sessions and the one in front, in words (the keybag daemon must
// run); verbose adds each raw reply.
int sessions(const std::string& root, bool verbose);
// The activities submitted to the activity scheduler, oldest first.
int activities(const std::string& root);

} // namespace watch
