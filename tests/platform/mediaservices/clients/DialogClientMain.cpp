// mediaservices_dialog_client <header> <message> <default> <alternate>: presents one system
// dialog and prints the button that closed it, from the completion's thread.
#include "platform/mediaservices/JTRSystemDialog.h"

#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace platform::mediaservices;

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    JTRSystemDialog dialog({argv[1], argv[2], argv[3], argv[4]});
    const auto caller = std::this_thread::get_id();
    // The answer ends the process: nothing of main's is touched after it.
    dialog.presentWithCompletion([caller](const JTRSystemDialogResponse& response) {
        std::printf("button=%lld own-thread=%d\n",
                    static_cast<long long>(response.buttonIdentifier),
                    std::this_thread::get_id() != caller);
        std::fflush(stdout);
        ::_exit(0);
    });
    for (;;)
        ::pause();
}
