// tetherapp: an example watch extension on Tetherlink, scripted by its arguments; it prints
// one line per event on stdout:
//   tetherapp serve          activates; answers each request from the phone
//   tetherapp send N         activates; sends N requests at once (after the session state)
//   tetherapp cancel N       as send, then cancels all outstanding messages
//   tetherapp userinfo PATH  activates; transfers the file at PATH as user info
//   tetherapp badid          activates; sends a request whose identifier is no UUID
// It runs until SIGTERM.
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/tetherlink/TQTUBEManager.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace platform;
using namespace platform::tetherlink;

namespace {

void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string errorText(const std::optional<Error>& error) { return error ? std::to_string(error->code()) : "none"; }

class App : public TQTUBEManagerDelegate {
public:
    App(std::string mode, std::string argument) : mode_(std::move(mode)), argument_(std::move(argument)) {}
    std::shared_ptr<TQTUBEManager> manager;

    void handleSessionStateChanged(std::shared_ptr<TQSessionState> state) override {
        line("state reachable=" + std::to_string(state->reachable) + " pairing=" + state->activePairingID.value_or("-"));
        pairingID_ = state->activePairingID;
        if (started_)
            return;
        started_ = true;
        if (mode_ == "send" || mode_ == "cancel")
            sendMany(std::atoi(argument_.c_str()));
        if (mode_ == "cancel")
            manager->cancelAllOutstandingMessages();
        if (mode_ == "userinfo")
            transferUserInfo();
        if (mode_ == "badid") {
            auto request = TQMessageRequest::initWithPairingID(pairingID_, "not-a-uuid", Data{1}, false, true);
            manager->sendMessage(TQMessage{request, nullptr}, pairingID_,
                                 [](bool a, bool n) { line("accepted " + std::to_string(a) + " " + std::to_string(n)); });
        }
    }
    void handleMessageSendingAllowed() override { line("allowed"); }
    void handleRequest(std::shared_ptr<TQMessageRequest> request) override {
        line("request " + request->identifier + " " + std::string(request->data.begin(), request->data.end()));
        std::string text = "reply:" + std::string(request->data.begin(), request->data.end());
        auto reply = TQMessageResponse::initWithPairingID(pairingID_, request->identifier,
                                                          Data(text.begin(), text.end()), false);
        manager->sendMessage(TQMessage{nullptr, reply}, pairingID_, [](bool, bool) {});
    }
    void handleResponse(std::shared_ptr<TQMessageResponse> response) override {
        line("response " + response->identifier + " error=" + errorText(response->error));
    }
    void handleSentMessageWithIdentifier(const std::string& identifier, const std::optional<Error>& error) override {
        line("sent " + identifier + " error=" + errorText(error));
    }
    void handleApplicationContextWithPairingID(const std::optional<std::string>& pairingID) override {
        line("context pairing=" + pairingID.value_or("(null)"));
    }
    void handleIncomingFileWithPairingID(const std::optional<std::string>& pairingID) override {
        line("file pairing=" + pairingID.value_or("(null)"));
    }

private:
    void sendMany(int count) {
        for (int i = 0; i < count; ++i) {
            auto request = TQMessageRequest::requestWithData(Data{uint8_t('a' + i % 26)}, false, true);
            request->pairingID = pairingID_;
            manager->sendMessage(TQMessage{request, nullptr}, pairingID_, [i](bool accepted, bool next) {
                line("accepted " + std::to_string(i) + " " + std::to_string(accepted) + " " + std::to_string(next));
            });
        }
    }
    void transferUserInfo() {
        auto transfer = TQSessionUserInfoTransfer::initWithTranferIdentifier(
            "2F1B7C3A-5D6E-4F80-9A1B-2C3D4E5F6A7B", std::nullopt, false);
        manager->transferUserInfo(transfer, argument_, pairingID_,
                                  [](std::optional<Error> error) { line("userinfo error=" + errorText(error)); });
    }

    std::string mode_;
    std::string argument_;
    std::optional<std::string> pairingID_;
    bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
    auto app = std::make_shared<App>(argc > 1 ? argv[1] : "serve", argc > 2 ? argv[2] : "");
    app->manager = TQTUBEManager::create(app, dispatch::mainQueue());
    app->manager->activate(std::nullopt, true, [](std::optional<Error> error) { line("activated error=" + errorText(error)); });
    dispatch::runMain();
}
