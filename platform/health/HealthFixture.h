#pragma once

#include "platform/health/VTHealthStore.h"

#include <string>
#include <vector>

// Days of activity written through the store, as tests and `watch health` load them.
// The walker: goals 400 kcal / 30 min / 12 h, by noon 220 kcal, 18 min, 7 stand hours,
// 6120 steps, 4300 m and 4 flights. The new wearer: every goal saved as 0, nothing done.
// The wheelchair user: wheelchair use 2 (yes), goals 300 kcal / 30 min / 12 h, 180 kcal and
// 1400 pushes by noon, no steps. A week of N days ("week-0", "week-3", "week-7"): goal
// 400 kcal from the fitness week's first day, and its first N days at 450 kcal, 9000 steps,
// 6000 m, 35 minutes and 10 flights each.
class HealthFixture {
public:
    static bool loadWalker(VTHealthStore& store, VTHealthStore::Date day);
    static bool loadNewWearer(VTHealthStore& store, VTHealthStore::Date day);
    // Two workouts that morning: an indoor run with a 30-minute goal at 07:00, and a pool swim
    // with a 1000 m goal at 09:00 (fixture name "workouts").
    static bool loadWorkouts(VTHealthStore& store, VTHealthStore::Date day);
    // Sharing ("sharing"): the wearer and three friends on `day`: Ana, a wheelchair user at
    // 300/300 kcal with 900 pushes and 10 brisk minutes; Ben, whose goals of the day before
    // (500 kcal) carry forward, at 100 kcal, 40 minutes and 12000 steps; Cleo, with no
    // messaging address, at 450/400 kcal, 20 minutes, 3000 steps and two workouts.
    // "sharing-inactive" adds an inactive account; "demo" sets the demo flag.
    static bool loadSharing(VTHealthStore& store, VTHealthStore::Date day);
    // Characteristics ("characteristics"): a woman born 1 June 1990, 60 kg, 168 cm, lean body
    // mass 45 kg, no wheelchair.
    static bool loadCharacteristics(VTHealthStore& store);
    // The loading placeholder a summary query gives first, for the day of `day`.
    static VTActivitySummary loadingPlaceholder(VTHealthStore::Date day);
    static bool loadWheelchairUser(VTHealthStore& store, VTHealthStore::Date day);
    static bool loadWeek(VTHealthStore& store, VTHealthStore::Date day, int activeDays);
    // One of the names above ("walker", "new-wearer", "wheelchair-user", "week-0", "week-3",
    // "week-7", "workouts", "sharing", "sharing-inactive", "demo",
    // "characteristics"); false for any other.
    static bool load(VTHealthStore& store, const std::string& name, VTHealthStore::Date day);
    static std::vector<std::string> names();
};
