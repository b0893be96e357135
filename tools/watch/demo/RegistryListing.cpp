/*
 * Parses the text of `workspacectl list` into ListedApp records by indentation: a line indented by
 * exactly two spaces opens a record, and other lines are offered to the latest one until the next
 * opens.
 */
#include "tools/watch/demo/RegistryListing.h"

#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"

namespace watch::demo {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// One indented line of a record; the extension's own lines (six spaces) are not the app's.
void addLine(ListedApp& app, const std::string& line) {
    // Each cut for a value equals its label's length with the four leading spaces: for "bundle: "
    // that is 4 + 8 = 12. Groups end at the colon, plug-ins at the next space; the watch app line
    // loses only its indent and keeps its words.
    if (startsWith(line, "    bundle: "))
        app.bundle = line.substr(12);
    else if (startsWith(line, "    data container: "))
        app.dataContainer = line.substr(20);
    else if (startsWith(line, "    group "))
        app.groups.push_back(line.substr(10, line.find(':') - 10));
    else if (startsWith(line, "    plug-in "))
        app.extensions.push_back(line.substr(12, line.find(' ', 12) - 12));
    else if (startsWith(line, "    watch app "))
        app.watchApp = line.substr(4);
}

} // namespace

std::vector<ListedApp> listedApps(const std::string& out) {
    std::vector<ListedApp> apps;
    for (const auto& line : linesOf(out)) {
        if (startsWith(line, "  ") && line[2] != ' ') {
            const std::string record = line.substr(2);
            const size_t space = record.find(' ');
            apps.push_back({record.substr(0, space),
                            space == std::string::npos ? "" : record.substr(space + 1),
                            {},
                            {},
                            {},
                            {},
                            {}});
        } else if (!apps.empty()) {
            // Lines before the first app have no record to belong to and are dropped.
            addLine(apps.back(), line);
        }
    }
    return apps;
}

} // namespace watch::demo
