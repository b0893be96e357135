// tetherapp: an example watch extension on Tetherlink, scripted by its arguments; it prints
// one line per event on stdout:
//   tetherapp serve          activates; answers each request from the phone
//   tetherapp send N         activates; sends N requests at once (after the session state)
//   tetherapp cancel N       as send, then cancels all outstanding messages
//   tetherapp userinfo PATH  activates; transfers the file at PATH as user info
//   tetherapp badid          activates; sends a request whose identifier is no UUID
//   tetherapp file PATH      activates; transfers the file at PATH
//   tetherapp forgedfile PATH  as file, over a connection of its own with a token it made up
//   tetherapp pairing ID     activates; once it has the session state, activates again for
//                            the phone ID, then once more for the active phone
//   tetherapp bench N        activates; sends N requests as fast as the window lets it and
//                            prints "done SECONDS MEAN_ROUND_TRIP_US" once N answers came
//   tetherapp ping N         as bench, but sends each request only once the one before it
//                            was answered: one in flight
//   tetherapp exec PROGRAM   activates; sends a request and becomes PROGRAM before its answer
//   tetherapp context TEXT   activates; sends TEXT as its application context
//   tetherapp read CONTAINER activates; reads each file, user info and context it is offered
//                            from its data container, removes what it read and acknowledges it
//   tetherapp indexes CONTAINER PAIRING  prints what its content indexes hold, and exits
// Except for indexes, it runs until SIGTERM. Its session runs on a queue of its own rather
// than the main queue: it has no interface to keep on the main thread, and what the daemon
// sends it is then handled on the thread that read it instead of waking the main thread.
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/cli/CommandLine.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/fs/FileURL.h"
#include "platform/tetherlink/TQContainerFolders.h"
#include "platform/tetherlink/TQContentIndex.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tetherlink/TQSessionUserInfoTransfer.h"
#include "platform/tetherlink/TQTUBEManager.h"
#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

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
    std::shared_ptr<dispatch::Queue> queue = dispatch::Queue::serial("com.example.tetherapp");
    std::shared_ptr<TQTUBEManager> manager;
    bool activated = false;

    void handleSessionStateChanged(std::shared_ptr<TQSessionState> state) override {
        line("state reachable=" + std::to_string(state->reachable) + " pairing=" + state->activePairingID.value_or("-"));
        pairingID_ = state->activePairingID;
        // After the activation's answer, no state pushed before it is still on its way.
        if (mode_ == "pairing" && activated && !reactivated_) {
            reactivated_ = true;
            line("reactivating");
            auto done = [](std::optional<Error> error) { line("activated error=" + errorText(error)); };
            manager->activate(argument_, true, done);
            manager->activate(std::nullopt, true, done);
        }
        if (started_)
            return;
        started_ = true;
        if (mode_ == "send" || mode_ == "cancel")
            sendMany(std::atoi(argument_.c_str()));
        if (mode_ == "cancel")
            manager->cancelAllOutstandingMessages();
        if (mode_ == "userinfo")
            transferUserInfo();
        if (mode_ == "file")
            manager->transferFile(fileTransfer(), pairingID_,
                                  [](std::optional<Error> error) { line("file error=" + errorText(error)); });
        if (mode_ == "context")
            manager->updateApplicationContext(Data(argument_.begin(), argument_.end()), pairingID_,
                                              [](std::optional<Error> error) { line("context error=" + errorText(error)); });
        if (mode_ == "forgedfile")
            transferWithForgedToken();
        if (mode_ == "exec")
            sendThenExec();
        if (benching()) {
            benchStart_ = std::chrono::steady_clock::now();
            pump();
        }
        if (mode_ == "badid") {
            auto request = TQMessageRequest::initWithPairingID(pairingID_, "not-a-uuid", Data{1}, false, true);
            manager->sendMessage(TQMessage{request, nullptr}, pairingID_,
                                 [](bool a, bool n) { line("accepted " + std::to_string(a) + " " + std::to_string(n)); });
        }
    }
    void handleMessageSendingAllowed() override {
        if (benching())
            return pump();
        line("allowed");
    }
    void handleRequest(std::shared_ptr<TQMessageRequest> request) override {
        line("request " + request->identifier + " " + std::string(request->data.begin(), request->data.end()));
        std::string text = "reply:" + std::string(request->data.begin(), request->data.end());
        auto reply = TQMessageResponse::initWithPairingID(pairingID_, request->identifier,
                                                          Data(text.begin(), text.end()), false);
        manager->sendMessage(TQMessage{nullptr, reply}, pairingID_, [](bool, bool) {});
    }
    void handleResponse(std::shared_ptr<TQMessageResponse> response) override {
        if (benching())
            return answered();
        line("response " + response->identifier + " error=" + errorText(response->error));
    }
    void handleSentMessageWithIdentifier(const std::string& identifier, const std::optional<Error>& error) override {
        if (benching())
            return;
        line("sent " + identifier + " error=" + errorText(error));
    }
    void handleApplicationContextWithPairingID(const std::optional<std::string>& pairingID) override {
        line("context pairing=" + pairingID.value_or("(null)"));
        if (mode_ == "read" && pairingID)
            readContext(*pairingID);
    }
    void handleIncomingFileWithPairingID(const std::optional<std::string>& pairingID) override {
        line("file pairing=" + pairingID.value_or("(null)"));
        if (mode_ == "read" && pairingID)
            readFiles(*pairingID);
    }
    void handleIncomingUserInfoWithPairingID(const std::optional<std::string>& pairingID) override {
        line("userinfo pairing=" + pairingID.value_or("(null)"));
        if (mode_ == "read" && pairingID)
            readUserInfo(*pairingID);
    }
    void handleFileResultWithPairingID(const std::optional<std::string>& pairingID) override {
        line("fileresult pairing=" + pairingID.value_or("(null)"));
    }
    void handleUserInfoResultWithPairingID(const std::optional<std::string>& pairingID) override {
        line("userinforesult pairing=" + pairingID.value_or("(null)"));
    }

private:
    using Clock = std::chrono::steady_clock;
    bool benching() const { return mode_ == "bench" || mode_ == "ping"; }
    // One request at a time while the window is open; a shut one opens again with
    // handleMessageSendingAllowed. Pinging, the next waits for the answer to the last.
    void pump() {
        if (pumping_ || benchSent_ >= std::atoi(argument_.c_str()))
            return;
        if (mode_ == "ping" && benchSent_ > benchAnswered_)
            return;
        pumping_ = true;
        auto request = TQMessageRequest::requestWithData(Data(16, 'b'), false, true);
        request->pairingID = pairingID_;
        const auto sentAt = Clock::now();
        manager->sendMessage(TQMessage{request, nullptr}, pairingID_, [this, sentAt](bool accepted, bool next) {
            pumping_ = false;
            if (!accepted)
                return;
            benchSentAt_.push_back(sentAt);
            ++benchSent_;
            if (next)
                pump();
        });
    }
    // The phone answers in order, so each answer is for the oldest request not answered.
    void answered() {
        if (!benchSentAt_.empty()) {
            benchRoundTrips_ += Clock::now() - benchSentAt_.front();
            benchSentAt_.pop_front();
        }
        if (++benchAnswered_ != std::atoi(argument_.c_str())) {
            if (mode_ == "ping")
                pump();
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - benchStart_).count();
        const double meanUs = std::chrono::duration<double, std::micro>(benchRoundTrips_).count() / benchAnswered_;
        line("done " + std::to_string(seconds) + " " + std::to_string(meanUs));
    }
    void sendMany(int count) {
        for (int i = 0; i < count; ++i) {
            auto request = TQMessageRequest::requestWithData(Data{uint8_t('a' + i % 26)}, false, true);
            request->pairingID = pairingID_;
            manager->sendMessage(TQMessage{request, nullptr}, pairingID_, [i](bool accepted, bool next) {
                line("accepted " + std::to_string(i) + " " + std::to_string(accepted) + " " + std::to_string(next));
            });
        }
    }
    // Once the daemon took the request, and before its result, this process becomes another.
    void sendThenExec() {
        auto request = TQMessageRequest::requestWithData(Data{'x'}, false, true);
        request->pairingID = pairingID_;
        const std::string program = argument_;
        manager->sendMessage(TQMessage{request, nullptr}, pairingID_, [program](bool, bool) {
            line("exec " + program);
            ::execl(program.c_str(), program.c_str(), "serve", static_cast<char*>(nullptr));
            line("exec failed");
        });
    }
    std::shared_ptr<TQSessionFileTransfer> fileTransfer() {
        return TQSessionFileTransfer::initWithFile(TQSessionFile::initWithFileURL("file", argument_),
                                                   "3A2B1C0D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    }
    // What a caller that skips the manager could hand the daemon: a token no one issued.
    void transferWithForgedToken() {
        using Daemon = TQTUBEManagerDaemonProtocol;
        forged_ = tube::Connection::create(kTQServiceName, queue);
        forged_->setEventHandler([](const tube::Event&) {});
        forged_->resume();
        tube::Proxy<Daemon>(forged_).call<Daemon::TransferFile>(
            fileTransfer(), std::string(64, 'a'), pairingID_,
            [](tube::MaybeError error) { line("file error=" + errorText(error)); },
            [](const Error& error) { line("file failed " + error.description()); });
    }
    void transferUserInfo() {
        auto transfer = TQSessionUserInfoTransfer::initWithTranferIdentifier(
            "2F1B7C3A-5D6E-4F80-9A1B-2C3D4E5F6A7B", std::nullopt, false);
        manager->transferUserInfo(transfer, argument_, pairingID_,
                                  [](std::optional<Error> error) { line("userinfo error=" + errorText(error)); });
    }

    // What the phone sent, as the framework leaves it in the container: each file in a folder
    // of its own, its identifier in the file index until acknowledged.
    void readFiles(const std::string& pairingID) {
        const std::string files = inContainer(TQTransferredFilesURLInContainer, pairingID);
        const std::string descriptions = inContainer(TQSessionFilesURLInContainer, pairingID);
        TQContentIndex index(argument_, relative(TQSessionFilesURLInContainer, pairingID));
        for (const auto& id : index.contentIdentifiers()) {
            std::error_code ec;
            for (const auto& file : std::filesystem::directory_iterator(files + id, ec))
                line("read file " + id + " " + file.path().filename().string() + ": " + contents(file.path()));
            std::filesystem::remove_all(files + id, ec);
            std::filesystem::remove_all(descriptions + id, ec);
            manager->acknowledgeFileIndexWithIdentifier(id, pairingID);
        }
    }
    void readUserInfo(const std::string& pairingID) {
        const std::string inbox = inContainer(TQTransferredUserInfoInboxURLInContainer, pairingID);
        TQContentIndex index(argument_, relative(TQTransferredUserInfoInboxURLInContainer, pairingID));
        for (const auto& id : index.contentIdentifiers()) {
            const std::string archive = contents(inbox + id + "/" + TQUserInfoTransferObjectFileName);
            auto transfer = archiver::JXKeyedUnarchiver::unarchivedObjectOfClass<TQSessionUserInfoTransfer>(
                Data(archive.begin(), archive.end()));
            auto info = transfer.ok() && *transfer ? (*transfer)->userInfo() : std::nullopt;
            line("read userinfo " + id + ": " + (info ? TQCompactStringFromCollection(Value(*info)) : std::string("(unreadable)")));
            std::error_code ec;
            std::filesystem::remove_all(inbox + id, ec);
            manager->acknowledgeUserInfoIndexWithIdentifier(id, pairingID);
        }
    }
    void readContext(const std::string& pairingID) {
        const std::string file =
            inContainer(TQInboxAppContextFolderURLInContainer, pairingID) + TQApplicationContextFileName;
        line("read context: " + contents(file));
    }
    std::string inContainer(fs::FileURL (*folder)(const fs::FileURL&, const std::string&),
                            const std::string& pairingID) const {
        return folder(fs::FileURL::fileURLWithPath(argument_, true), pairingID).path() + "/";
    }
    static std::string relative(fs::FileURL (*folder)(const fs::FileURL&, const std::string&),
                                const std::string& pairingID) {
        return folder(fs::FileURL::fileURLWithPath("/", true), pairingID).path().substr(1);
    }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mode_;
    std::string argument_;
    std::optional<std::string> pairingID_;
    bool started_ = false;
    bool reactivated_ = false;
    bool pumping_ = false;
    int benchSent_ = 0;
    int benchAnswered_ = 0;
    Clock::time_point benchStart_;
    Clock::duration benchRoundTrips_{};
    std::deque<Clock::time_point> benchSentAt_;
    std::shared_ptr<tube::Connection> forged_;
};

} // namespace

// Each content index of the pairing, one line each: its kind and the identifiers it holds.
int printIndexes(const std::string& container, const std::string& pairingID) {
    using Folder = fs::FileURL (*)(const fs::FileURL&, const std::string&);
    const std::pair<const char*, Folder> kinds[] = {{"file", TQSessionFilesURLInContainer},
                                                    {"file_results", TQFileTransfersURLInContainer},
                                                    {"user_info", TQTransferredUserInfoInboxURLInContainer},
                                                    {"user_info_results", TQUserInfoTransfersInContainer}};
    for (const auto& [kind, folder] : kinds) {
        std::string path = folder(fs::FileURL::fileURLWithPath("/", true), pairingID).path();
        std::string ids;
        for (const auto& id : TQContentIndex(container, path.substr(1)).contentIdentifiers())
            ids += " " + id;
        line(std::string("index ") + kind + ":" + (ids.empty() ? " (empty)" : ids));
    }
    return 0;
}

namespace {

// A mode and what it takes: a count (at least 1), another operand, or nothing.
struct Mode {
    enum class Operand { None, Count, Text };
    const char* name;
    Operand operand;
    const char* operandName;
    const char* summary;
};

using Operand = Mode::Operand;
constexpr int kMostMessages = 1000000;
constexpr Mode kModes[] = {
    {"serve", Operand::None, "", "Activate; answer each request from the phone"},
    {"send", Operand::Count, "N", "Activate; send N requests at once"},
    {"cancel", Operand::Count, "N", "As send, then cancel all outstanding messages"},
    {"userinfo", Operand::Text, "PATH", "Activate; transfer the file at PATH as user info"},
    {"badid", Operand::None, "", "Activate; send a request whose identifier is no UUID"},
    {"file", Operand::Text, "PATH", "Activate; transfer the file at PATH"},
    {"forgedfile", Operand::Text, "PATH", "As file, with a token it made up"},
    {"pairing", Operand::Text, "ID", "Activate, then again for the phone ID and the active phone"},
    {"bench", Operand::Count, "N", "Send N requests as fast as the window lets it"},
    {"ping", Operand::Count, "N", "Send N requests, each once the one before it was answered"},
    {"exec", Operand::Text, "PROGRAM", "Send a request and become PROGRAM before its answer"},
    {"context", Operand::Text, "TEXT", "Send TEXT as the application context"},
    {"read", Operand::Text, "CONTAINER", "Read, remove and acknowledge what it is offered"},
};

struct Choice {
    std::string mode = "serve";
    std::string argument;
    std::string pairing; // indexes only
};

Choice parseCommandLine(int argc, char** argv) {
    platform::cli::CommandLine line("tetherapp", "An example watch extension on Tetherlink; prints "
                                                 "one line per event and runs until SIGTERM.");
    line.takesDeviceRoot();
    Choice choice;
    std::vector<std::string> operands(std::size(kModes));
    std::vector<int> counts(std::size(kModes), 0);
    for (size_t i = 0; i < std::size(kModes); ++i) {
        const Mode& mode = kModes[i];
        auto* sub = line.app().add_subcommand(mode.name, mode.summary);
        if (mode.operand == Operand::Count)
            sub->add_option(mode.operandName, counts[i], "How many")
                ->required()
                ->check(CLI::Range(1, kMostMessages));
        else if (mode.operand == Operand::Text)
            sub->add_option(mode.operandName, operands[i])->required();
    }
    auto* indexes =
        line.app().add_subcommand("indexes", "Print what its content indexes hold, and exit");
    indexes->add_option("CONTAINER", choice.argument)->required();
    indexes->add_option("PAIRING", choice.pairing)->required();
    line.parseOrExit(argc, argv);
    if (indexes->parsed()) {
        choice.mode = "indexes";
        return choice;
    }
    for (size_t i = 0; i < std::size(kModes); ++i) {
        if (!line.app().got_subcommand(kModes[i].name))
            continue;
        choice.mode = kModes[i].name;
        choice.argument =
            kModes[i].operand == Operand::Count ? std::to_string(counts[i]) : operands[i];
    }
    return choice;
}

} // namespace

int main(int argc, char** argv) {
    const Choice choice = parseCommandLine(argc, argv);
    if (choice.mode == "indexes")
        return printIndexes(choice.argument, choice.pairing);
    auto app = std::make_shared<App>(choice.mode, choice.argument);
    app->manager = TQTUBEManager::create(app, app->queue);
    app->manager->activate(std::nullopt, true, [app](std::optional<Error> error) {
        app->activated = true;
        line("activated error=" + errorText(error));
    });
    dispatch::runMain();
}
