#pragma once

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::medialib {

// Ends the processes that hold the library's files open, before the files are replaced
// under them (a restore): SIGTERM to each holder, never to this process.
class SV3SuicidePact {
public:
    // Watches the device's shared library until told otherwise.
    static SV3SuicidePact& sharedPact();
    explicit SV3SuicidePact(std::vector<std::string> databasePaths);

    void setDatabasePaths(std::vector<std::string> databasePaths);
    // The processes it signalled.
    std::vector<pid_t> execute();

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

} // namespace platform::medialib
