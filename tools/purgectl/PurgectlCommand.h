#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace purgectl {

// purgectl <service> purgeable|purge|cancel|notify|operation ...: asks one registered owner
// of purgeable data what the purge service asks it, and prints the reply as an XML property
// list. The exit status is 0 on a reply, 1 when none came, 2 on a usage error.
int runPurgectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace purgectl
