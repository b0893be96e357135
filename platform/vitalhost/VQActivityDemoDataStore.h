#pragma once

// Whether the daemon shows demo activity data: the scripted answer
// ("VQActivityDemoDataStore.shouldShowActivityDemoData").
class VQActivityDemoDataStore {
public:
    static bool shouldShowActivityDemoData();
};
