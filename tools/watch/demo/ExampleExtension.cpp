#include "tools/watch/demo/ExampleExtension.h"

#include "tools/watch/demo/DemoText.h"

namespace watch::demo {

ExampleExtension::ExampleExtension(DemoRun& run, const std::string& program,
                                   const std::vector<std::string>& args)
    : run_(run), tool_(run.start("tetherprivate", {})), app_(run.start(program, args)) {}

ExampleExtension::~ExampleExtension() {
    stop();
}

bool ExampleExtension::awaitLines(const std::string& prefix, size_t count) {
    return app_ && DemoRun::awaitUntil([&] { return lines(prefix).size() >= count; });
}

std::vector<std::string> ExampleExtension::lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& line : linesOf(app_ ? app_->output() : printed_))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(std::move(line));
    return out;
}

void ExampleExtension::stop() {
    if (app_)
        printed_ = run_.stop(*app_).out;
    if (tool_)
        run_.stop(*tool_);
    app_.reset();
    tool_.reset();
}

std::string reachability(const std::string& stateLine) {
    return stateLine.find("reachable=1") != std::string::npos ? "reachable" : "unreachable";
}

} // namespace watch::demo
