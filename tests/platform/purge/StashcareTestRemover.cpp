// stashcare_test_remover <relative path> file|write: removes that asset of the device's store
// and stops for good, after deleting the file (file) or halfway through replacing the store
// (write), having printed "stopped"; the test then kills it.
#include "platform/foundation/AtomicFile.h"
#include "platform/purge/Stashcare.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

namespace purge = platform::purge;

[[noreturn]] static void stop() {
    std::printf("stopped\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string path = argv[1];
    const std::string where = argv[2];
    if (where == "file")
        purge::observeStashcareRemovalStepsForTesting([](purge::StashcareRemovalStep step) {
            if (step == purge::StashcareRemovalStep::FileRemoved)
                stop();
        });
    else
        platform::observeAtomicWriteStepsForTesting([](platform::AtomicWriteStep step) {
            if (step == platform::AtomicWriteStep::Written)
                stop();
        });
    std::optional<purge::StashcareAsset> found;
    purge::StashcareEnumerateAssets(0, 0, [&](const purge::StashcareAsset& asset) {
        if (asset.relativePath() == path)
            found = asset;
        return !found;
    });
    if (!found)
        return 3;
    purge::StashcareRemove(*found, [](std::optional<platform::Error>) {});
    return 4; // the removal ended without stopping
}
