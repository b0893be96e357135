// Prints what the bundle layer says of this executable's bundle, and the localized strings
// named on the command line ("table:key").
#include "platform/bundle/BQBundle.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    char path[1024] = {};
    // readlink adds no terminating null, so the zeroed buffer and the byte held back by sizeof
    // path - 1 keep path a valid C string. A result below one covers both an error and an empty
    // link.
    if (::readlink("/proc/self/exe", path, sizeof path - 1) < 1)
        return 1;
    auto url = BQBundleCopyBundleURLForExecutableURL(platform::fs::FileURL::fileURLWithPath(path));
    std::printf("bundle=%s\n", url.path().c_str());
    BQBundleRef bundle = BQBundleCreate(url);
    std::printf("identifier=%s\n", BQBundleGetIdentifier(bundle).c_str());
    std::printf("executable=%s\n", BQBundleCopyExecutableURL(bundle).path().c_str());
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The first colon splits the argument, so "Menu:a:b" looks up key "a:b" in table "Menu".
        // Arguments with no colon are skipped without output.
        size_t colon = arg.find(':');
        if (colon == std::string::npos)
            continue;
        std::string text = BQBundleCopyLocalizedString(bundle, arg.substr(colon + 1), "",
                                                       arg.substr(0, colon));
        std::printf("string[%s]=%s\n", arg.c_str(), text.c_str());
    }
    return 0;
}
