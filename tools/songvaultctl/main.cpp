// songvaultctl: runs steps against the media library daemon on one connection, as a client
// of its service would, and prints what each answered.
//   songvaultctl [--lines N] diagnostic
//   songvaultctl begin /var/mobile/Media/Songvault/Library.db 0 update T1 "INSERT …" end T1 commit
//   songvaultctl --create /var/mobile/Media/Songvault/Library.db   makes the library file
#include "platform/cli/CommandLine.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3Tunestack.h"
#include "tools/songvaultctl/SongvaultScript.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Until the daemon validates libraries itself, a step that needs one makes it here.
static int createLibrary(const std::string& devicePath) {
    const std::string host = platform::DevicePath(devicePath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    platform::medialib::SV3Tunestack::disableAutomaticDatabaseValidation();
    platform::Error error;
    if (!platform::medialib::SV3Tunestack(host).coerceValidDatabaseWithError(&error)) {
        std::fprintf(stderr, "songvaultctl: cannot make %s: %s\n", devicePath.c_str(),
                     error.localizedDescription().c_str());
        return 1;
    }
    std::printf("created %s\n", devicePath.c_str());
    return 0;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("songvaultctl", "Steps against the media library daemon.");
    line.takesDeviceRoot();
    size_t lines = 0;
    std::string create;
    std::vector<std::string> steps;
    line.app().add_option("--lines", lines, "Print only the diagnostic's first N lines");
    line.app().add_option("--create", create, "Make the library file at this device path");
    line.app().add_option("steps", steps, "The steps, in order")->allow_extra_args();
    line.app().prefix_command(false);
    line.parseOrExit(argc, argv);
    if (!create.empty())
        return createLibrary(create);
    return songvaultctl::SongvaultScript(stdout, lines).run(steps);
}
