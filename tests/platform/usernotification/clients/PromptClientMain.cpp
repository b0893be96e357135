// Shows <count> alerts one after another, each with the dictionary of the "key=value"
// arguments, then waits for every answer at once and prints each as it comes.
#include "platform/usernotification/BQUserNotification.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    int count = std::atoi(argv[1]);
    platform::Dictionary dictionary;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        if (eq != std::string::npos)
            dictionary[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    std::vector<std::thread> waiters;
    for (int n = 1; n <= count; ++n) {
        int32_t error = 0;
        BQUserNotificationRef note =
            BQUserNotificationCreate(0, kBQUserNotificationNoDefaultButtonFlag, dictionary, &error);
        if (!note) {
            std::printf("%d create error=%d\n", n, int(error));
            std::fflush(stdout);
            continue;
        }
        waiters.emplace_back([note, n] {
            uint32_t flags = 0;
            int32_t status = BQUserNotificationReceiveResponse(note, 0, &flags);
            std::printf("%d status=%d response=%u\n", n, int(status), unsigned(flags));
            std::fflush(stdout);
        });
    }
    for (auto& waiter : waiters)
        waiter.join();
    return 0;
}
