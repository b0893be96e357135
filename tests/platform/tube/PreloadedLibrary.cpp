// Unsigned code that a loader variable puts into a signed program. Whatever it would do there
// runs as that program, so it needs to do nothing itself: it only has to be there.
extern "C" __attribute__((constructor)) void tubeTestPreloaded() {}
