// Asks crated for the path of the system group container argv[1]: prints the path, or
// "error N" and exits 1.
#include "platform/containerclient/ContainerManagerClient.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: system_group_path_client IDENTIFIER\n");
        return 64;
    }
    uint64_t error = 0;
    char* path =
        platform::containerclient::container_system_group_path_for_identifier(nullptr, argv[1],
                                                                               &error);
    if (!path) {
        std::printf("error %llu\n", static_cast<unsigned long long>(error));
        return 1;
    }
    std::printf("%s\n", path);
    std::free(path);
    return 0;
}
