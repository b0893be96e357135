/*
 * Runs programs on a test root and hands back what they printed and how they ended. The Process
 * constructor writes the input to a scratch file, has the device prepare the launch, adjusts its
 * environment and starts it with both output streams going to files. The other methods read those
 * files afresh on each call, so output can be watched while the program still runs. runTubectl()
 * wraps this for a single run to its end, and plistsIn() then splits the printed text into values.
 */
#include "tests/tools/tubectl/TubectlTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <atomic>
#include <sstream>

namespace tubectltest {

// $VELBIN_PLATFORM_KEY names the signing key tubectl uses when no --key is given.
static void dropInheritedKey(std::vector<std::string>& env, const RunOptions& options) {
    // The "=" is part of the match so that a longer variable name with the same beginning is not
    // dropped.
    const std::string name = "VELBIN_PLATFORM_KEY=";
    auto set = [&](const std::string& e) { return e.rfind(name, 0) == 0; };
    // The launch environment was built from options.env too, so erasing without this check would
    // also remove the key a test asked for.
    if (std::none_of(options.env.begin(), options.env.end(), set))
        std::erase_if(env, set);
}

Process::Process(const TestRoot& root, const std::string& program,
                 const std::vector<std::string>& args, const RunOptions& options) {
    // Shared by all Process objects in this test program, so two runs on one root get separate
    // files, such as run0.out and run1.out.
    static std::atomic<int> counter{0};
    std::string stem = root.scratch("run" + std::to_string(counter++));
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    std::string inPath = stem + ".in";
    // Written even when there is no input, so the child reads an end of file instead of the test
    // runner's own stdin. On failure started_ stays false.
    if (!platform::writeFileAtomically(inPath, options.input).ok())
        return;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto launch = root.device().launch(argv, options.env);
    dropInheritedKey(launch.env, options);
    launch.stdoutPath = outPath_;
    launch.stderrPath = errPath_;
    launch.stdinPath = inPath;
    launch.uid = options.uid;
    auto process = testsupport::Process::start(launch);
    started_ = process.ok();
    if (process)
        process_ = std::move(*process);
}

std::optional<int> Process::waitExit(std::chrono::milliseconds timeout) {
    if (!started_)
        return 127;
    return process_->wait(timeout);
}

bool Process::waitForLine(const std::string& prefix, std::chrono::milliseconds timeout) const {
    return testsupport::waitUntil(
        [&] {
            // getline also returns a last line that has no newline yet, so a match on "ready" does
            // not prove that the rest of that line has been written.
            std::istringstream lines(out());
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(prefix, 0) == 0)
                    return true;
            return false;
        },
        timeout);
}

std::string Process::out() const {
    auto text = platform::readFile(outPath_);
    return text.ok() ? *text : "";
}

std::string Process::err() const {
    auto text = platform::readFile(errPath_);
    return text.ok() ? *text : "";
}

ToolResult runTubectl(const TestRoot& root, const std::vector<std::string>& args,
                      const RunOptions& options) {
    Process p(root, tubectlPath(), args, options);
    ToolResult result;
    // -1 means the program was still running when waitExit() gave up; 127 means it never started.
    result.status = p.waitExit().value_or(-1);
    result.out = p.out();
    result.err = p.err();
    return result;
}

std::vector<platform::Value> plistsIn(const std::string& out) {
    static const std::string kEnd = "</plist>";
    std::vector<platform::Value> found;
    size_t start = 0;
    // For "ok\n<a></plist>\n<b></plist>" the first piece is bytes 3 to 13 and the search goes on
    // from 14, where the newline is skipped and the second piece starts at 15. Text after the last
    // closing tag is ignored.
    for (size_t end = out.find(kEnd); end != std::string::npos; end = out.find(kEnd, start)) {
        end += kEnd.size();
        // This cannot fail, since the closing tag just found itself holds a '<'.
        start = out.find('<', start);
        auto bytes = reinterpret_cast<const uint8_t*>(out.data() + start);
        auto value = platform::readXmlPropertyList({bytes, end - start});
        // A piece that does not parse still takes a place, so callers that check the number of
        // lists see it.
        found.push_back(value.ok() ? *value : platform::Value("(unreadable)"));
        start = end;
    }
    return found;
}

std::string tubectlPath() {
    return TUBECTL_PATH;
}
std::string testServerPath() {
    return TUBECTL_TEST_SERVER;
}
std::string platformKeyPath() {
    return TUBECTL_PLATFORM_KEY;
}

} // namespace tubectltest
