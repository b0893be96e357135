/*
 * Starts an app from a device root in a child process, waits for it and returns its exit status.
 * The command line is parsed and checked before the fork, so a mistake is reported without
 * starting anything: status 2 for a bad argument, 1 for something not found on disk. The app gets
 * no arguments; its options travel in VELBIN_ environment variables that the child sets between
 * fork and exec.
 */
#include "tools/watch/WatchLaunch.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace watch {

namespace {

struct LaunchOptions {
    std::string root;
    std::string app;
    int variant = 0;
    bool rtl = false;
    std::string url;
    std::string script;
    std::string shots;
};

int say(int status, const std::string& sentence) {
    std::fprintf(stderr, "watch launch: %s\n", sentence.c_str());
    return status;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An app's name is one plain path component.
bool plainName(const std::string& name) {
    // The name goes into the program's path twice, so a slash or a leading dot must not pass:
    // "Ringdial" does, "../x", "a/b" and the empty name do not.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::string absolute(const std::string& path) {
    // Empty stays empty, since that stands for an option not given. From /home/u, "play.txt"
    // becomes "/home/u/play.txt"; if the working directory can't be read, the path comes back
    // unchanged.
    if (path.empty() || path[0] == '/')
        return path;
    char here[4096];
    return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

int runApp(const std::string& program, const LaunchOptions& o) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return say(1, std::string("cannot start ") + program + ": " + std::strerror(errno));
    if (pid == 0) {
        ::setenv("VELBIN_DEVICE_VARIANT", std::to_string(o.variant).c_str(), 1);
        ::setenv("VELBIN_LAYOUT_DIRECTION", o.rtl ? "rtl" : "ltr", 1);
        ::setenv("VELBIN_BUNDLE_IDENTIFIER", ("com.velbin." + o.app).c_str(), 1);
        ::setenv("VELBIN_ROOT", absolute(o.root).c_str(), 1); // its user defaults live there
        // The child inherits this process's environment, so an empty value has to remove the
        // variable, or a URL or script left there would reach the app. With a script but no
        // --shots, the shots go to the current folder.
        auto set = [](const char* name, const std::string& value) {
            if (value.empty())
                ::unsetenv(name);
            else
                ::setenv(name, value.c_str(), 1);
        };
        set("VELBIN_LAUNCH_URL", o.url);
        set("VELBIN_UI_SCRIPT", absolute(o.script));
        set("VELBIN_UI_SHOTS", absolute(o.shots.empty() && !o.script.empty() ? "." : o.shots));
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec failed, as it does not return otherwise. _exit leaves out the exit
        // handlers and buffered output copied from the parent; 127 is the shells' status for a
        // command that can't be run.
        std::fprintf(stderr, "watch launch: cannot run %s: %s\n", program.c_str(),
                     std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return say(1, o.app + " ended on signal " + std::to_string(WTERMSIG(status)));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int launchCommand(int argc, char** argv) {
    LaunchOptions o;
    CLI::App cli("Runs an app of the device root as its own process.", "watch launch");
    cli.set_help_flag("-h,--help", "show this help");
    cli.add_option("ROOT", o.root, "the device root")->required();
    cli.add_option("APP", o.app, "the app under /Applications/, without .app")->required();
    cli.add_option("--variant", o.variant, "the screen: 0 compact, 1 large")
        ->check(CLI::Range(0, 1));
    cli.add_flag("--rtl", o.rtl, "lay out right to left");
    cli.add_option("--url", o.url, "the URL to launch with");
    cli.add_option("--script", o.script, "a UI script to play, one verb a line")->type_name("FILE");
    cli.add_option("--shots", o.shots, "where `shot NAME` writes NAME.png")->type_name("DIR");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would end as an error with status 2.
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        return say(2, e.what());
    }
    if (!isFolder(o.root))
        return say(1, o.root + " is no device root");
    if (!plainName(o.app))
        return say(2, "an app is named by one plain name, not " + o.app);
    if (!o.shots.empty() && !isFolder(o.shots))
        return say(1, "no folder " + o.shots + " for the shots");
    const std::string program = o.root + "/Applications/" + o.app + ".app/" + o.app;
    if (::access(program.c_str(), X_OK) != 0)
        return say(1, "no app " + o.app + " under " + o.root + "/Applications");
    return runApp(program, o);
}

} // namespace watch
