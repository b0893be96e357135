#pragma once

#include <string>
#include <vector>

namespace watch::demo {

// An app as `workspacectl list` prints it.
struct ListedApp {
    std::string identifier;
    std::string version;
    std::string bundle;
    std::string dataContainer;
    std::vector<std::string> groups;     // identifiers
    std::vector<std::string> extensions; // identifiers
    std::string watchApp;                // "watch app 2.0, companion com.example.phone"
};

std::vector<ListedApp> listedApps(const std::string& out);

} // namespace watch::demo
