#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Proxy.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace songvaultctl {

// Steps run in order on one connection to the media library daemon, each printing one line
// (the diagnostic prints its text). Transactions are named T1, T2… in the order begun;
// "none" names no transaction and "uuid:<text>" any identifier.
//
//   diagnostic                              the daemon's diagnostic text
//   begin PATH OPTIONS | begin - OPTIONS    "-" names no path
//   begin-async PATH OPTIONS                sent now, answered by `await`
//                                           (either begin may be followed by @priority=N)
//   pending Tn                              whether that begin has been answered yet
//   await Tn                                its answer
//   update Tn SQL PARAM...
//   query Tn SQL PARAM... @begin=N @count=N @limit-property=C @limit-value=N
//   end Tn commit|rollback
//   begin-unanswered PATH OPTIONS           sent with no reply handler (says "sent")
//   query-unanswered Tn SQL                 likewise
//   operation TYPE PATH|- WORD...            a database operation; its words:
//       serial | readonly | in=Tn               options (in= names the transaction)
//       no-attributes                           sends none
//       wait=SECONDS                            type 1's wait
//       sql=TEXT p=PARAM...                     a statement of type 3 and its parameters
//       ids=A,B | props=A,B | values=A,B        type 2's lists (PARAMs; "" an empty list)
//       class=NAME                              type 2's entity class
//       attr:KEY=PARAM | opt:KEY=PARAM          any attribute or option, by its full key
//       asset asset:type=N asset:pid=N          type 8: a download, then its fields
//         asset:track|lyrics|artwork|savant=PATH asset:protection=N
//   validate PATH | recreate PATH | recover PATH
//   lock REASON | unlock
//   backup PATH | restore PATH                the library's backup, or its newest put back
//   terminated                              waits for the daemon to end a transaction itself
//   import SOURCE PATH [OPTION…]            an import (I1, I2… in the order sent), answered
//   import-async SOURCE PATH [OPTION…]      sent now, answered by `await-import In`
//       options: suspendable, server, sync-library=NAME, stream=FILE (a file or FIFO read,
//       or a Unix stream socket connected to: the import's data stream), owned,
//       playlists-owned, pending-match, longtale, reset, anchor=TEXT,
//       tracks=P1,P2… and playlists=P1,P2… (payload file lists, sent as property lists),
//       track-data=FILE|@TEXT and playlist-data=FILE|@TEXT (the request's track and playlist
//       data as they are: a file's bytes or the text), video-quality=N, account=N,
//       base-playlist=N
//   progress In N                           waits until In reported N progress steps
//   await-import In                         its answer: "import In ok|error …" and its data
//   cancel-import SOURCE
//   options LEVEL                           the settings request with that profiling level
//   language                                the language resources: "language <lang> <icu> <n>"
//   shared-path | set-shared-path PATH      the device shared library's path, read or set
//   index BUNDLE | index-items BUNDLE IDS   an index request (IDS "A,B", "" an empty array)
//   maintain PATH|-                         the maintenance request
//   hold                                    says "holding", waits for the connection to end
//   kill-self                               ends this process with SIGKILL
//
// A parameter is an integer (digits), "null", "[a,b]" (an array), "{}" (a dictionary), or
// text ("s:" forces text, "d:" makes data of the text's bytes).
class SongvaultScript {
public:
    explicit SongvaultScript(FILE* out, size_t diagnosticLines = 0);
    // Ends the connection and waits out any handler still running on its queue: they use
    // this object.
    ~SongvaultScript();
    SongvaultScript(const SongvaultScript&) = delete;
    SongvaultScript& operator=(const SongvaultScript&) = delete;
    // 0 when every step could be run; 64 for a step it does not know.
    int run(const std::vector<std::string>& steps);

private:
    struct PendingBegin {
        bool answered = false;
        std::string line;
    };

    size_t diagnostic(const std::vector<std::string>& steps, size_t at);
    size_t begin(const std::vector<std::string>& steps, size_t at, bool async);
    size_t unanswered(const std::vector<std::string>& steps, size_t at);
    size_t update(const std::vector<std::string>& steps, size_t at);
    size_t query(const std::vector<std::string>& steps, size_t at);
    size_t end(const std::vector<std::string>& steps, size_t at);
    size_t operation(const std::vector<std::string>& steps, size_t at);
    // The steps of one argument (or none, for unlock) answered (success, error).
    size_t library(const std::vector<std::string>& steps, size_t at);
    size_t import(const std::vector<std::string>& steps, size_t at, bool async);
    size_t cancelImport(const std::vector<std::string>& steps, size_t at);
    // options, language, shared-path, set-shared-path, index, index-items, maintain
    // (SongvaultScriptMaintenance.cpp).
    size_t maintenance(const std::vector<std::string>& steps, size_t at);
    static bool isMaintenanceStep(const std::string& step);
    void awaitImport(size_t index);
    void awaitProgress(size_t index, size_t count);
    void hold();
    void awaitTermination();

    std::optional<platform::Uuid> transaction(const std::string& name) const;
    void say(const std::string& line);
    void noteBegin(size_t index, std::optional<platform::Uuid> identifier,
                   const platform::tube::MaybeError& error);

    FILE* out_;
    size_t diagnosticLines_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<platform::tube::Connection> connection_;
    std::unique_ptr<platform::tube::Proxy<songvaultd::SVSongvaultServiceProtocol>> proxy_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<platform::Uuid>> transactions_;
    std::map<size_t, PendingBegin> pending_;
    struct PendingImport {
        platform::Uuid identifier;
        size_t progressSteps = 0;
        std::optional<std::string> line;
    };
    std::vector<PendingImport> imports_;
    std::deque<std::string> terminations_;
    std::optional<std::string> ended_;
};

} // namespace songvaultctl
