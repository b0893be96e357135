// A watch extension that, once it is told its session state, acknowledges a file under each
// pairing identifier it is given and says so.
//   tetherapp_acknowledger IDENTIFIER PAIRING...
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/tetherlink/TQTUBEManager.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::tetherlink;

namespace {

class Acknowledger : public TQTUBEManagerDelegate {
public:
    Acknowledger(std::string identifier, std::vector<std::string> pairings)
        : identifier_(std::move(identifier)), pairings_(std::move(pairings)) {}
    std::shared_ptr<TQTUBEManager> manager;

    void handleSessionStateChanged(std::shared_ptr<TQSessionState>) override {
        if (done_)
            return;
        done_ = true;
        for (const auto& pairing : pairings_)
            manager->acknowledgeFileIndexWithIdentifier(identifier_, pairing);
        std::printf("acknowledged\n");
        std::fflush(stdout);
    }

private:
    std::string identifier_;
    std::vector<std::string> pairings_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 64;
    auto app =
        std::make_shared<Acknowledger>(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    app->manager = TQTUBEManager::create(app, dispatch::mainQueue());
    app->manager->activate(std::nullopt, true, [](std::optional<Error>) {});
    dispatch::runMain();
}
