// Sandbox tokens from the command line:
//   sandboxtokenctl issue <path> <token file>   issues a token, writes it to the file and
//                                               stays until ended (the token names this process)
//   sandboxtokenctl consume <path> <token> <pid> prints the handle (0: refused)
#include "platform/cli/CommandLine.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/sandboxtoken/SandboxExtension.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using platform::sandboxtoken::SandboxExtension;

static int issue(const char* path, const char* tokenFile) {
    auto token = SandboxExtension::issueFileToken(path);
    if (!token) {
        std::fprintf(stderr, "sandboxtokenctl: %s\n", token.error().description().c_str());
        return 1;
    }
    if (!platform::writeFileAtomically(tokenFile, *token)) {
        std::fprintf(stderr, "sandboxtokenctl: cannot write %s\n", tokenFile);
        return 1;
    }
    for (;;)
        pause();
}

static int consume(const std::string& path, const std::string& token, pid_t pid) {
    int64_t handle = SandboxExtension::consumeFileToken(path, token, pid);
    std::printf("%lld\n", static_cast<long long>(handle));
    return handle >= 1 ? 0 : 1;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("sandboxtokenctl", "Sandbox tokens from the command line.");
    line.takesDeviceRoot();
    CLI::App& app = line.app();
    app.require_subcommand(1);
    std::string path, tokenFile, token;
    pid_t pid = 0;
    auto* issueCommand = app.add_subcommand(
        "issue", "Issue a token for PATH, write it to TOKEN_FILE and stay until ended");
    issueCommand->add_option("PATH", path)->required();
    issueCommand->add_option("TOKEN_FILE", tokenFile)->required();
    auto* consumeCommand = app.add_subcommand(
        "consume", "Consume TOKEN for PATH as PID; print the handle (0: refused)");
    consumeCommand->add_option("PATH", path)->required();
    consumeCommand->add_option("TOKEN", token)->required();
    consumeCommand->add_option("PID", pid)->required()->check(CLI::PositiveNumber);
    line.parseOrExit(argc, argv);
    if (issueCommand->parsed())
        return issue(path.c_str(), tokenFile.c_str());
    return consume(path, token, pid);
}
