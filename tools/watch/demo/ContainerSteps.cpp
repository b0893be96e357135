#include "tools/watch/demo/ContainerSteps.h"

#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <map>
#include <sstream>

namespace watch::demo {

namespace {

constexpr const char* kFirstApp = "com.velbin.FirstApp";

// "KEY: VALUE" lines of the upcall's answer, by key.
std::map<std::string, std::string> upcallAnswers(const std::string& out) {
    std::map<std::string, std::string> answers;
    for (const auto& line : linesOf(out))
        if (const size_t colon = line.find(": "); colon != std::string::npos)
            answers[line.substr(0, colon)] = line.substr(colon + 2);
    return answers;
}

std::string afterPrefix(const std::string& text, const std::string& prefix) {
    for (const auto& line : linesOf(text))
        if (const size_t at = line.find(prefix); at != std::string::npos)
            return line.substr(at + prefix.size());
    return {};
}

// The top-level ones of firstapp's "Documents tmp Library Library/Caches …".
std::vector<std::string> topLevel(const std::string& subdirectories) {
    std::vector<std::string> out;
    std::istringstream words(subdirectories);
    for (std::string word; words >> word;)
        if (word.find('/') == std::string::npos)
            out.push_back(word);
    return out;
}

// The kernel's sandbox asks for the paths of the app's new process (persona 501).
bool upcall(DemoRun& run, const std::string& container) {
    auto asked = run.run("simkernelctl", {"--root", run.root(), "upcall",
                                          std::string("0=s:") + kFirstApp, "3=u:501"});
    if (!asked.ok())
        return run.failed("the kernel's upcall for the first app's paths failed", asked);
    auto answers = upcallAnswers(asked.out);
    if (answers["return code"] != "0")
        return run.fail("the kernel's upcall for the first app's paths answered return code " +
                        answers["return code"]);
    const bool same = answers["1"] == container && answers["2"] == container + "/tmp";
    run.say("the kernel's sandbox then asked for the paths of the app's new process (persona 501) "
            "and got its home " +
            run.shown(answers["100"]) +
            (same ? ", that container and the container's tmp"
                  : ", the container " + abridged(run.shown(answers["1"]))));
    return true;
}

} // namespace

bool containerStep(DemoRun& run) {
    auto asked = run.run("firstapp", {});
    if (!asked.ok())
        return run.failed("the first app got no data container", asked);
    // "com.velbin.FirstApp: data container PATH (made now)"
    std::string path = afterPrefix(firstLine(asked.out), "data container ");
    const bool made = path.find(" (made now)") != std::string::npos;
    path = path.substr(0, path.rfind(" ("));
    run.say(std::string(kFirstApp) + " asked for its data container; crated, started for the " +
            "request, " + (made ? "made it: " : "had it: ") + abridged(run.shown(path)));
    run.say("its metadata: content class " + afterPrefix(asked.out, "QRVMetadataContentClass = ") +
            " (an app's data), persona " + afterPrefix(asked.out, "QRVMetadataPersona = ") +
            "; inside: " + listed(topLevel(afterPrefix(asked.out, "subdirectories: "))));
    return upcall(run, path);
}

} // namespace watch::demo
