// A migration plug-in that does nothing and answers YES: what the wrapper costs by itself.
#include <cstddef>
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int KQPluginPerformMigration(const uint8_t*,
                                                                               size_t) {
    return 1;
}
