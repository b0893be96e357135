#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "tools/xosign/XOBuilder.h"

#include <string>

namespace workspacectl {

// What a fixture watch app is built from; a failing package changes one thing.
struct FixtureAppLayout {
    std::string id = "com.example.watchapp";
    std::string name = "Example";
    std::string companion = "com.example.phone";
    std::string group = "group.com.example.watch";
    std::string minimumOS;
    xosign::SliceLayout slice = xosign::sliceLayout(12, 12, false); // what the watch runs
    bool withExtension = true;
    bool tamper = false; // a resource changed after signing
    int extraFiles = 0;  // resource files of extraFileSize bytes each
    size_t extraFileSize = 0;
    platform::Dictionary extraInfo;
};

// Writes an item as the phone's transfer leaves it: `item`/Payload/<name>.app, a watch app
// with a watch extension and a group entitlement, signed by the test developer identity of
// `certificates` (the build's test certificates) with its profile embedded.
platform::Status makeFixtureItem(const std::string& item, const FixtureAppLayout& layout,
                                 const std::string& certificates);

} // namespace workspacectl
