#pragma once

#include "platform/app/WUApplication.h"
#include "platform/foundation/Dictionary.h"
#include "platform/ui/toolkit/ZUICTableView.h"

#include <memory>
#include <string>

namespace meridians {

class MeridiansAppDelegate;
class ZHLUISequence;

inline constexpr const char* kScrollWorldClockListTest = "ScrollWorldClockList";
inline constexpr const char* kScrollCityDetailTest = "ScrollCityDetail";
inline constexpr const char* kQTHGenericErrorDomain = "kQTHGenericErrorDomain";

// The world clock's performance tests: scrolling the list, and paging a city down and back.
class MRDPerformanceTests {
public:
    // The harness's test; names other than the two go to the application.
    static bool runTest(MeridiansAppDelegate& delegate, platform::app::WUApplication& app,
                        const std::string& name, const platform::Dictionary& options);
    static void _runScrollWorldClockListWithName(MeridiansAppDelegate& delegate,
                                                 platform::app::WUApplication& app,
                                                 const std::string& name,
                                                 const platform::Dictionary& options);
    static void _runScrollCityDetailWithName(MeridiansAppDelegate& delegate,
                                             platform::app::WUApplication& app,
                                             const std::string& name);
    // The list's table, shown at the root of the stack; null without one.
    static std::shared_ptr<platform::ui::ZUICTableView>
    _testingTableView(MeridiansAppDelegate& delegate);
};

} // namespace meridians
