#pragma once

namespace watch {

// `watch health ROOT load NAME | goal KCAL | today`: writes a fixture of the health store
// (walker, new-wearer, wheelchair-user, week-0/3/7, workouts, sharing, sharing-inactive,
// demo) for today, saves today's move goal, or prints today's summary. Its own command line:
// argv[0] is "health".
int healthCommand(int argc, char** argv);

} // namespace watch
