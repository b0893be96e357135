#include "tools/phone/PhoneOptions.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace phone {

namespace {

constexpr std::string_view kCommands[] = {"pair",   "unpair", "switch",   "send",    "expect",
                                          "stream", "sync",   "send-app", "calendar"};

constexpr std::string_view kFlags[] = {"expects", "await-reply",    "withhold",    "wait-request",
                                       "reset",   "watch-sends",    "placeholder", "user-initiated",
                                       "cancel",  "await-response", "then-expect"};

constexpr std::string_view kValueOptions[] = {
    "root",     "tcp",         "ready",        "id",       "name",     "prop",     "to",
    "service",  "message",     "message-data", "data",     "protobuf", "file",     "meta",
    "save-dir", "bytes",       "seed",         "priority", "opt",      "reply-to", "await-type",
    "count",    "where",       "reply",        "fail",     "change",   "type",     "consent",
    "refuse",   "refuse-code", "end",          "domain",   "code",     "session",  "dir",
    "archive",  "wi",          "sz",           "frames",   "rc",       "se",       "pd",
    "store",    "calendar",    "event",        "state",    "seconds"};

template <size_t N> bool among(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

} // namespace

bool PhoneOptions::isCommand(const std::string& name) {
    return among(kCommands, name);
}

std::optional<PhoneOptions> PhoneOptions::parse(const std::vector<std::string>& args,
                                                std::string* complaint) {
    PhoneOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string name = a.rfind("--", 0) == 0 ? a.substr(2) : std::string();
        if (a == "--help") {
            o.helpAsked = true;
        } else if (name.empty()) {
            if (!o.command.empty()) {
                *complaint = "one command at a time, not both " + o.command + " and " + a;
                return std::nullopt;
            }
            o.command = a;
        } else if (among(kFlags, name)) {
            o.flags[name] = true;
        } else if (!among(kValueOptions, name)) {
            *complaint = "unknown option " + a;
            return std::nullopt;
        } else if (i + 1 < args.size()) {
            o.values.emplace(name, args[++i]);
        } else {
            *complaint = a + " needs a value";
            return std::nullopt;
        }
    }
    return o;
}

const char* PhoneOptions::helpText() {
    return R"(usage: phone [--root ROOT | --tcp PORT] [--state DIR] [--ready FILE] COMMAND --id PAIRING-ID [OPTIONS]
The simulated phone: the far end of the watch's phone link, for scripts and tests. It says
hello as the phone PAIRING-ID inside TLS, then runs the command; what it receives and the
results of its sends go to standard output as XML property lists. --ready FILE makes FILE once
the phone is on the link. The phone's key, certificate and the watch certificates it pinned
live in --state DIR (by default $VELBIN_PHONE_STATE, else ~/.local/state/velbin-phone).

commands:
  pair      pair with the watch (--name NAME, --prop KEY=VALUE...): prints the pairing code,
            which the watch confirms (hopctl pair), and waits --seconds N (120) for it
  unpair    unpair the phone --to ID (this phone by default)
  switch    make the phone --to ID the active one
  send      send --service S one of: --message K=V... [--message-data K=FILE], --data TEXT,
            --protobuf TYPE --data BYTES, or --file PATH [--meta K=V]; with --priority P,
            --opt K=V, --reply-to ID, --expects; then wait for --await-reply, --await-response
            or --await-type TYPE
  expect    take the watch's next --count N sends (of --service S, --where K=V), answering
            each done, --fail CODE, --reply K=V or nothing (--withhold); --save-dir DIR
  stream    answer the watch's next socket open with --file PATH or --bytes N [--seed S]
  sync      run a sync session on --service S: --wait-request for the watch's, --reset,
            --watch-sends (--refuse N, --refuse-code C) or --change ID=TEXT / --consent CHANGE
            [--type T]; ended --end finished|failed|cancelled [--domain D --code C];
            --session NAME
  send-app  stream an app to the watch's install conduit: --dir ITEM or --archive FILE,
            --wi BUNDLE-ID [--sz N] [--frames N] [--placeholder] [--user-initiated]
            [--rc CAPABILITY] [--se K=V] [--pd NAME=FILE] [--cancel]; --then-expect stays on
            the link for the watch's sends, as expect takes them
  calendar  a calendar session: [--reset] [--session NAME] [--store NAME=ACCOUNT]
            [--calendar UUID=TITLE] [--event UID,SUMMARY,START,END]...

exit status: 0 done; 1 a failure, said on standard error; 2 a bad command line, or (send,
send-app) the watch's refusal; 3 and 4 (sync, send-app) the watch ended the session or refused
the transfer or the install.
)";
}

} // namespace phone
