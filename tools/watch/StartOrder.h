#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace watch {

// What runs a simulated watch and the order it starts in: the kernel stand-in, the
// notification hub, then the service manager, which boots the watch from the service
// definitions. Each part is up once it answers; they stop in the reverse order, svcmgr first,
// so that it ends its daemons while the kernel still answers them. `watch up` and the test
// harness both start a device this way.
class StartOrder {
public:
    enum class Part { Kernel, Hub, ServiceManager };

    struct Programs {
        std::string simkernel;
        std::string crierd;
        std::string svcmgr;
    };

    struct Step {
        Part part;
        std::string name; // of the program, and of its log
        std::vector<std::string> argv;
    };

    // svcmgr reads `definitions` besides the root's own.
    StartOrder(Programs programs, std::string root, std::vector<std::string> definitions = {});

    // Every part, in order; without the kernel when it is not asked for.
    std::vector<Step> steps(bool withKernel = true) const;
    Step step(Part part) const;

    // Whether the part answers on the root. The kernel says so in its log: `logOffset` is how
    // long the log was before this start, for logs appended to across boots.
    bool answers(Part part, const std::string& logPath, size_t logOffset) const;

    // The boot tasks of the root's own definitions, which svcmgr runs to their end before it
    // starts any daemon.
    std::vector<std::string> bootTasks() const;
    // Whether svcmgr has run each of them to its end in this boot.
    bool bootTasksDone() const;

private:
    Programs programs_;
    std::string root_;
    std::vector<std::string> definitions_;
};

} // namespace watch
