#pragma once

#include "platform/health/VTHealthStore.h"

#include <string>
#include <vector>

// Days of activity written through the store, as tests and `watch health` load them.
// The walker: goals 400 kcal / 30 min / 12 h, by noon 220 kcal, 18 min, 7 stand hours,
// 6120 steps, 4300 m and 4 flights. The new wearer: every goal saved as 0, nothing done.
class HealthFixture {
public:
    static bool loadWalker(VTHealthStore& store, VTHealthStore::Date day);
    static bool loadNewWearer(VTHealthStore& store, VTHealthStore::Date day);
    // One of the names above ("walker", "new-wearer"); false for any other.
    static bool load(VTHealthStore& store, const std::string& name, VTHealthStore::Date day);
    static std::vector<std::string> names();
};
