/*
 * Sends the video steps to the service: poster as one blocking call, the others as calls with
 * progress. run gathers a step's words into a Request, and followAndPrint sends it and waits while
 * the handlers fill a shared Outcome under its lock. The answer is printed first, then a progress
 * line if the step asked for one. run returns the index after the step's words, or the index it
 * was given when the step is malformed.
 */
#include "tools/skyshot/SkyshotVideoRequests.h"

#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "platform/foundation/JXProgress.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "tools/skyshot/SkyshotClient.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace skyshot {

namespace tube = platform::tube;
using P = stillforge::SkyshotDerivativeGeneratorProtocol;
using platform::Error;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kAdjustPrefix = "adjust.";
constexpr auto kReplyWait = std::chrono::seconds(120);
constexpr auto kProgressWait = std::chrono::seconds(10);

// What the handlers of one call hand back to the thread that made it.
struct Outcome {
    std::mutex lock;
    std::condition_variable changed;
    // Set under the lock by the reply or the failure handler; it is what the waiting thread tests.
    bool answered = false;
    std::string line;
    // True only when a reply carried an error; a call that could not complete leaves it false.
    bool erred = false;
    // The completed count at the last notification. A lower one sets fell for good: 3, 5, 4 sets
    // it at the 4.
    int64_t lastSeen = 0;
    bool fell = false;
};

std::string errorText(const Error& error) {
    std::string text =
        error.domain() + " " + std::to_string(error.code()) + " " + error.localizedDescription();
    return text;
}

// An error decides the line, with the URL kept in brackets. Only the first underlying error is
// added, by domain and code.
std::string answerLine(const std::string& word, const std::optional<std::string>& url,
                       const tube::MaybeError& error) {
    if (!error)
        return word + " " + url.value_or("no URL");
    std::string line = "error " + errorText(*error) + " (" + url.value_or("no URL") + ")";
    if (const auto& below = error->underlyingError())
        line += " underlying " + below->domain() + " " + std::to_string(below->code());
    return line;
}

std::string wordOf(const std::string& step) {
    if (step == "transcode")
        return "transcoded";
    if (step == "singlepass")
        return "exported";
    // Only gif is left here, since run sends poster elsewhere and handles admits no other step.
    return "gif";
}

// Waits, polling, for what the follower writes on the connection's queue.
template <class F> bool waitFor(F done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds returns true without
    // sleeping.
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

struct SkyshotVideoRequests::Request {
    std::string step, input, destination;
    platform::Dictionary adjustments, options;
    bool cancel = false;
    bool progress = false;
};

// SkyshotClient asks this before it calls run, which does not check the step's name again.
bool SkyshotVideoRequests::handles(const std::string& step) {
    return step == "poster" || step == "transcode" || step == "singlepass" || step == "gif";
}

size_t SkyshotVideoRequests::poster(const std::vector<std::string>& steps, size_t at) {
    if (at + 3 >= steps.size())
        return at;
    auto reply = tube::Proxy<P>(connection_)
                     .callSync<P::GeneratePosterFrame>(
                         steps[at + 1], int64_t(std::strtoll(steps[at + 2].c_str(), nullptr, 10)),
                         steps[at + 3]);
    if (!reply.ok())
        std::fprintf(out_, "failed %s\n", reply.error().localizedDescription().c_str());
    else
        std::fprintf(out_, "%s\n",
                     answerLine("poster", std::get<0>(*reply), std::get<1>(*reply)).c_str());
    return at + 4;
}

size_t SkyshotVideoRequests::run(const std::vector<std::string>& steps, size_t at) {
    if (steps[at] == "poster")
        return poster(steps, at);
    if (at + 2 >= steps.size())
        return at;
    Request request{steps[at], steps[at + 1], steps[at + 2], {}, {}, false, false};
    size_t next = at + 3;
    // Flags and options may come in any order; the first word that is neither begins the next
    // step.
    for (; next < steps.size(); ++next) {
        const std::string& word = steps[next];
        if (word == "+cancel" || word == "+progress") {
            (word == "+cancel" ? request.cancel : request.progress) = true;
            continue;
        }
        if (word.find('=') == std::string::npos)
            break;
        // The prefix picks the dictionary and is then removed: adjust.x=int:5 sets x in the
        // adjustments, x=int:5 sets it in the options.
        const bool adjustment = word.compare(0, kAdjustPrefix.size(), kAdjustPrefix) == 0;
        if (!SkyshotClient::parseOption(adjustment ? word.substr(kAdjustPrefix.size()) : word,
                                        adjustment ? request.adjustments : request.options)) {
            std::fprintf(stderr, "skyshot: bad option %s\n", word.c_str());
            return at;
        }
    }
    followAndPrint(request);
    return next;
}

void SkyshotVideoRequests::followAndPrint(const Request& request) {
    // The handlers share ownership, because one may still run after this method has stopped
    // waiting and returned.
    auto outcome = std::make_shared<Outcome>();
    const std::string word = wordOf(request.step);
    auto onReply = [outcome, word](std::optional<std::string> url, tube::MaybeError error) {
        std::lock_guard lock(outcome->lock);
        outcome->line = answerLine(word, url, error);
        outcome->erred = error.has_value();
        outcome->answered = true;
        outcome->changed.notify_all();
    };
    auto onFailure = [outcome](const Error& failed) {
        std::lock_guard lock(outcome->lock);
        outcome->line = "failed " + failed.localizedDescription();
        outcome->answered = true;
        outcome->changed.notify_all();
    };
    tube::Proxy<P> proxy(connection_);
    std::shared_ptr<platform::JXProgress> progress;
    // Only transcode passes the adjustments on, and gif passes neither dictionary.
    if (request.step == "transcode")
        progress = proxy.callWithProgress<P::TranscodeVideo>(request.input, request.adjustments,
                                                             request.destination, request.options,
                                                             onReply, onFailure);
    else if (request.step == "singlepass")
        progress = proxy.callWithProgress<P::SinglePassTranscodeVideo>(
            request.input, request.destination, request.options, onReply, onFailure);
    else
        progress = proxy.callWithProgress<P::GenerateGIF>(request.input, request.destination,
                                                          onReply, onFailure);
    // If progress keeps its observer, an owning pointer inside that observer would form a cycle
    // and progress would never be freed.
    std::weak_ptr<platform::JXProgress> weak = progress;
    progress->addObserver([outcome, weak] {
        auto p = weak.lock();
        if (!p)
            return;
        std::lock_guard lock(outcome->lock);
        const int64_t seen = p->completedUnitCount();
        outcome->fell = outcome->fell || seen < outcome->lastSeen;
        outcome->lastSeen = seen;
    });
    if (request.cancel) {
        // Holds the cancel back until a total above zero shows that progress has arrived, or until
        // the answer is in. The result is ignored, so after 120 seconds it cancels anyway.
        waitFor(
            [&] {
                std::lock_guard lock(outcome->lock);
                return outcome->answered || progress->totalUnitCount() > 0;
            },
            kReplyWait);
        progress->cancel();
    }
    std::unique_lock lock(outcome->lock);
    // The predicate covers spurious wakeups and an answer that came before this wait began.
    if (!outcome->changed.wait_for(lock, kReplyWait, [&] { return outcome->answered; }))
        outcome->line = "failed no answer";
    std::fprintf(out_, "%s\n", outcome->line.c_str());
    const bool erred = outcome->erred;
    // The observer needs this lock, so holding it through the wait below would stall the progress
    // updates being waited for. erred is copied beforehand for the same reason.
    lock.unlock();
    if (!request.progress)
        return;
    // A failed request's progress never ends: its counts having come is enough.
    waitFor(
        [&] {
            return progress->isFinished() || progress->isCancelled() ||
                   (erred && progress->totalUnitCount() > 0);
        },
        kProgressWait);
    // Taken again because the observer may still be writing fell.
    std::lock_guard seenLock(outcome->lock);
    std::fprintf(out_, "progress %lld/%lld %s%s\n", (long long)progress->completedUnitCount(),
                 (long long)progress->totalUnitCount(), outcome->fell ? "fell" : "rising",
                 progress->isCancelled() ? " cancelled" : "");
}

} // namespace skyshot
