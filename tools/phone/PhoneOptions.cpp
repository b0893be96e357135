/*
 * Turns the phone tool's argument list into a PhoneOptions, or into an exit status when the run is
 * to end there. Two tables hold the commands and the options; addCommandsAndOptions walks them and
 * registers their rows with the parser, which writes straight into the caller's object. Numbers
 * are checked while parsing, then valueProblem looks inside texts the parser takes whole, and
 * checkRoot comes last because it may change the process's device root. An empty optional means go
 * on; a number is the exit status to leave with.
 */
#include "tools/phone/PhoneOptions.h"

#include "platform/cli/CommandLine.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tools/phone/PhoneCalendarSession.h"
#include "tools/phone/PhoneEntries.h"

#include <charconv>
#include <cstdint>
#include <ostream>
#include <sstream>

namespace phone {

namespace {

constexpr const char* kSummary =
    "The simulated phone: the far end of the watch's phone link, for scripts and tests. It says "
    "hello as the phone --id PAIRING-ID inside TLS, then runs the command; what it receives and "
    "the results of its sends go to standard output as XML property lists. Its key, certificate "
    "and the watch certificates it pinned live in --state DIR (by default $VELBIN_PHONE_STATE, "
    "else ~/.local/state/velbin-phone).";

constexpr const char* kFooter =
    "K=V entries are text; K:int=V, K:real=V, K:bool=true|false and K:hex=BYTES give a\n"
    "number, a truth value or bytes instead. Times of --event are UTC, as 20250102T030405Z.\n\n"
    "exit status: 0 done; 1 a failure, said on standard error; 2 a bad command line, or (send,\n"
    "send-app) the watch's refusal; 3 and 4 (sync, send-app) the watch ended the session or\n"
    "refused the transfer or the install.";

// The name is also the word looked for in Option::commands and the value parse leaves in
// PhoneOptions::command, so renaming a command means changing the option rows that list it too.
struct Command {
    const char* name;
    const char* help;
};

constexpr Command kCommands[] = {
    {"pair", "Pair with the watch: print the pairing code, which the watch confirms (hopctl "
             "pair), and wait --seconds N (120) for it"},
    {"unpair", "Unpair the phone --to ID (this phone by default)"},
    {"switch", "Make the phone --to ID the active one"},
    {"send", "Send --service S a message (--message, --message-data), data (--data, "
             "--data-hex), a protocol buffer (--protobuf TYPE with --data or --data-hex) or a "
             "file (--file); then wait for --await-reply, --await-response or --await-type"},
    {"expect", "Take the watch's next --count N sends (of --service S, --where K=V), answering "
               "each done, --fail CODE, --reply K=V or nothing (--withhold)"},
    {"stream", "Answer the watch's next socket open with --file PATH or --bytes N [--seed S]"},
    {"sync", "Run a sync session on --service S, ended --end finished|failed|cancelled"},
    {"send-app", "Stream an app to the watch's install conduit (--dir ITEM or --archive FILE, "
                 "--wi BUNDLE-ID); --then-expect stays on the link as expect does"},
    {"calendar", "A calendar session: its store, calendar and events"},
};

// Decides where an option's value is kept and how it is checked in add: Flag goes to
// PhoneOptions::flags, the others to values as text. Text is not checked there, Whole is any
// int64_t, Count is 1 to INT32_MAX and Port is 1 to 65535.
enum class Takes { Flag, Text, Whole, Count, Port };

struct Option {
    // Without the dashes: add puts them in front for the parser and uses the bare name as the key
    // in flags or values.
    const char* name;
    Takes takes;
    const char* commands; // the commands that take it; nullptr: every command
    // Null for flags only; add hands it to the parser for the other kinds.
    const char* typeName;
    const char* help;
    bool repeats = false;
};

// Shared by the options on taking the watch's sends, since send-app goes on as expect does under
// --then-expect.
constexpr const char* kExpectLike = "expect send-app";

// A name has one row even when several commands take it, so --file of send and of stream share
// their help, their kind and their slot in PhoneOptions. That causes no clash, as a run has
// exactly one command. Defaults given in the help are words only: no row registers one with the
// parser.
constexpr Option kOptions[] = {
    {"root", Takes::Text, nullptr, "ROOT",
     "The device root (default: $VELBIN_ROOT, else ./var/watch)"},
    {"tcp", Takes::Port, nullptr, "PORT", "Reach the watch on this loopback TCP port instead"},
    {"state", Takes::Text, nullptr, "DIR", "Where the phone keeps its key and pinned certificates"},
    {"ready", Takes::Text, nullptr, "FILE", "Make FILE once the phone is on the link"},
    {"id", Takes::Text, nullptr, "PAIRING-ID", "The phone's pairing identifier (required)"},
    {"name", Takes::Text, nullptr, "NAME", "The phone's name, sent with its hello"},
    {"prop", Takes::Text, nullptr, "K=V", "A property of the phone, sent with its hello", true},
    {"seconds", Takes::Count, "pair", "N", "How long to wait for the watch's confirmation"},
    {"to", Takes::Text, "unpair switch", "ID", "The phone to unpair or switch to"},
    {"service", Takes::Text, "send expect sync send-app", "S", "The service"},
    {"message", Takes::Text, "send", "K=V", "An entry of the message", true},
    {"message-data", Takes::Text, "send", "K=FILE", "An entry of the message: FILE's bytes", true},
    {"data", Takes::Text, "send", "TEXT", "Send TEXT as data"},
    {"data-hex", Takes::Text, "send", "HEX", "Send these bytes as data"},
    {"protobuf", Takes::Whole, "send", "TYPE", "Send --data or --data-hex as a protocol buffer"},
    {"file", Takes::Text, "send stream", "PATH", "The file to send"},
    {"meta", Takes::Text, "send", "K=V", "An entry of the file's metadata", true},
    {"priority", Takes::Whole, "send", "P", "The send's priority (100)"},
    {"opt", Takes::Text, "send", "K=V", "A send option", true},
    {"reply-to", Takes::Text, "send", "ID", "The watch's send this one answers"},
    {"expects", Takes::Flag, "send", nullptr, "Ask the watch for a response"},
    {"await-reply", Takes::Flag, "send", nullptr, "Wait for the watch's next send and print it"},
    {"await-response", Takes::Flag, "send", nullptr, "Wait for the watch's answer to this send"},
    {"await-type", Takes::Whole, "send", "TYPE", "Wait for the watch's protocol buffer of TYPE"},
    {"count", Takes::Count, kExpectLike, "N", "How many sends to take (1)"},
    {"where", Takes::Text, kExpectLike, "K=V", "Count only the sends whose payload holds K=V",
     true},
    {"withhold", Takes::Flag, kExpectLike, nullptr, "Answer nothing"},
    {"fail", Takes::Whole, kExpectLike, "CODE", "Answer each send as failed with CODE"},
    {"reply", Takes::Text, kExpectLike, "K=V", "Reply to each send with these entries", true},
    {"save-dir", Takes::Text, kExpectLike, "DIR", "Where received files go"},
    {"bytes", Takes::Whole, "stream", "N", "Write N bytes of a pattern"},
    {"seed", Takes::Whole, "stream", "S", "The pattern's seed (1)"},
    {"wait-request", Takes::Flag, "sync", nullptr, "Wait for the watch to ask for the session"},
    {"reset", Takes::Flag, "sync calendar", nullptr, "A reset session"},
    {"watch-sends", Takes::Flag, "sync", nullptr, "Take the watch's changes instead of sending"},
    {"refuse", Takes::Count, "sync", "N", "Refuse the watch's N-th change", true},
    {"refuse-code", Takes::Whole, "sync", "C", "The code of a refusal (2011)"},
    {"change", Takes::Text, "sync", "ID=TEXT", "A change to send", true},
    {"consent", Takes::Text, "sync", "CHANGE", "A consent change to send", true},
    {"type", Takes::Whole, "sync", "T", "The type of the changes (1)"},
    {"end", Takes::Text, "sync", "STATE", "How the session ends: finished, failed or cancelled"},
    {"domain", Takes::Text, "sync", "D", "The domain of a failed session's error"},
    {"code", Takes::Whole, "sync", "C", "The code of a failed session's error"},
    {"session", Takes::Text, "sync calendar", "NAME", "The session's name"},
    {"dir", Takes::Text, "send-app", "ITEM", "The app's folder, packed on the fly"},
    {"archive", Takes::Text, "send-app", "FILE", "The app's archive"},
    {"wi", Takes::Text, "send-app", "BUNDLE-ID", "The app's bundle identifier"},
    {"sz", Takes::Whole, "send-app", "N", "The size the hello announces (the archive's)"},
    {"frames", Takes::Count, "send-app", "N", "How many frames the archive is cut in (20)"},
    {"placeholder", Takes::Flag, "send-app", nullptr, "Send a placeholder"},
    {"user-initiated", Takes::Flag, "send-app", nullptr, "The user asked for the install"},
    {"cancel", Takes::Flag, "send-app", nullptr, "Cancel the install once sent"},
    {"then-expect", Takes::Flag, "send-app", nullptr, "Then take the watch's sends as expect"},
    {"rc", Takes::Text, "send-app", "CAPABILITY", "A capability the app needs", true},
    {"se", Takes::Text, "send-app", "K=V", "A preference of the install", true},
    {"pd", Takes::Text, "send-app", "NAME=FILE", "A profile of the install", true},
    {"store", Takes::Text, "calendar", "NAME=ACCOUNT", "The calendar store"},
    {"calendar", Takes::Text, "calendar", "UUID=TITLE", "The calendar"},
    {"event", Takes::Text, "calendar", "UID,SUMMARY,START,END", "An event", true},
};

// Compares whole words, not substrings: "send" must not match a list that holds only "send-app".
// The list must not be null, so callers test for the options common to every command first.
bool takenBy(const Option& option, const std::string& command) {
    std::istringstream names(option.commands);
    for (std::string name; names >> name;)
        if (name == command)
            return true;
    return false;
}

// A whole number from `least` to `most`, said in a sentence when it is not.
CLI::Validator wholeNumber(int64_t least, int64_t most) {
    return CLI::Validator(
        [least, most](std::string& text) -> std::string {
            // The number is parsed only to judge it; the text is left as typed, so "007" passes
            // and stays "007".
            int64_t value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The end is compared as well because from_chars stops at the first character it
            // cannot use: "12x" gives 12 with no error, but ends one character early. Empty text,
            // a leading space or plus sign, and a number too large for int64_t all set ec, so they
            // get this sentence as well.
            if (ec != std::errc() || end != text.data() + text.size())
                return text + " is not a whole number";
            // Both ends are allowed. For a Count, 0 answers "0 is not from 1 to 2147483647"; for
            // Whole the range is all of int64_t, so this never applies.
            if (value < least || value > most)
                return text + " is not from " + std::to_string(least) + " to " +
                       std::to_string(most);
            return {};
        },
        "");
}

// Registers one option with `app`, the main parser or one command's. The parser keeps references
// to entries of `into` and fills them later, during parse, so `into` must stay in place until
// parsing is over.
void add(CLI::App& app, const Option& option, PhoneOptions& into) {
    const std::string flag = std::string("--") + option.name;
    if (option.takes == Takes::Flag) {
        app.add_flag(flag, into.flags[option.name], option.help);
        return;
    }
    // Indexing makes the entry at once, so a key in values does not mean the option was given; an
    // option not given leaves its list as it was. Repeating and single options both use a list,
    // the single ones holding one element. Repeating ones refuse extra arguments because a list
    // option would otherwise go on taking the words after its first value, even the command in
    // "--prop a=b sync".
    std::vector<std::string>& values = into.values[option.name];
    CLI::Option* added =
        option.repeats ? app.add_option(flag, values, option.help)->allow_extra_args(false)
                       : app.add_option_function<std::string>(
                             flag, [&values](const std::string& value) { values.assign(1, value); },
                             option.help);
    // Flags have returned by now, so their null typeName is never made into a string.
    added->type_name(option.typeName);
    if (option.takes == Takes::Whole)
        added->check(wholeNumber(INT64_MIN, INT64_MAX));
    else if (option.takes == Takes::Count)
        added->check(wholeNumber(1, INT32_MAX));
    else if (option.takes == Takes::Port)
        added->check(wholeNumber(1, 65535));
}

void addCommandsAndOptions(CLI::App& app, PhoneOptions& into) {
    // Exactly one command must be given; parse relies on this when it takes the front of the
    // parsed commands.
    app.require_subcommand(1);
    // Set before the commands are added, because a subcommand copies this setting from its parent
    // when it is made. Set later, "phone send --id X" would no longer find --id on the main
    // parser.
    app.fallthrough(); // the common options after the command too
    app.footer(kFooter);
    for (const auto& option : kOptions)
        if (!option.commands)
            add(app, option, into);
    // Must follow the loop above: get_option throws when the name is not registered yet. Exclusion
    // works both ways, whichever of the two comes first on the command line.
    app.get_option("--tcp")->excludes("--root");
    // Options go on the command's own parser, so one the command does not take is refused as
    // unknown rather than ignored.
    for (const auto& command : kCommands) {
        CLI::App* sub = app.add_subcommand(command.name, command.help);
        for (const auto& option : kOptions)
            if (option.commands && takenBy(option, command.name))
                add(*sub, option, into);
    }
    // Depends on the send rows of kOptions by name; renaming --data or --data-hex there without
    // changing this line makes get_option throw at start.
    app.get_subcommand("send")->get_option("--data")->excludes("--data-hex");
}

// The options whose K=V entries become dictionaries.
constexpr const char* kEntryOptions[] = {"message", "reply", "where", "opt", "meta", "se", "prop"};

// What the parser cannot see: entries of their type, bytes in hexadecimal, times of events.
std::string valueProblem(const PhoneOptions& o) {
    // Filled by the helpers when they fail. Only the first problem found is returned, and an empty
    // result means there is none.
    std::string complaint;
    // The dictionaries are built only to see whether they can be and are then dropped. The
    // complaint lacks the option's name, so it is put in front here.
    for (const char* option : kEntryOptions)
        if (!PhoneEntries::dictionary(o.all(option), &complaint))
            return std::string("--") + option + " " + complaint;
    if (o.has("data-hex") && !PhoneEntries::hexBytes(o.get("data-hex")))
        return "--data-hex " + o.get("data-hex") + " is not bytes in hexadecimal";
    // Unlike the entries above, an event's complaint is returned as it stands, with no option name
    // added.
    for (const auto& event : o.all("event"))
        if (!calendarEvent(event, &complaint))
            return complaint;
    return {};
}

// Over TCP the phone needs no root; else its root is checked as every tool's is.
std::optional<int> checkRoot(const PhoneOptions& o, std::ostream& err) {
    if (o.has("tcp"))
        return std::nullopt;
    // Has to come before deviceRoot() is asked, or the check would look at the default root
    // instead of the one given.
    if (o.has("root"))
        platform::setDeviceRoot(o.get("root"));
    const std::string root = platform::deviceRoot();
    const auto state = platform::deviceRootState(root);
    // An unreadable root passes here just as a restored one does; the remaining states print the
    // sentence and end the run.
    if (state == platform::DeviceRootState::Restored ||
        state == platform::DeviceRootState::Unreadable)
        return std::nullopt;
    err << "phone: " << platform::notRestoredDeviceRootSentence(root) << "\n";
    return platform::cli::kNoDeviceExit;
}

} // namespace

// Once the parser has run, `into` may be partly filled even when a status comes back, so use it
// only when the result is empty.
std::optional<int> PhoneOptions::parse(const std::vector<std::string>& args, PhoneOptions& into,
                                       std::ostream& out, std::ostream& err) {
    platform::cli::CommandLine line("phone", kSummary);
    addCommandsAndOptions(line.app(), into);
    // The first element stands for the program name, which the parser skips. The rest point into
    // the strings of `args`, so those must stay unchanged until line.parse returns.
    std::vector<const char*> argv{"phone"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    if (auto status = line.parse(int(argv.size()), argv.data(), out, err))
        return status;
    // There is a front element because a command line without a command has already ended in the
    // parser.
    into.command = line.app().get_subcommands().front()->get_name();
    // Checked by hand after parsing, so the sentence can name the command that was chosen.
    if (!into.has("id")) {
        err << "phone: " << into.command
            << " needs --id PAIRING-ID, the phone's pairing identifier; see phone --help.\n";
        return platform::cli::kUsageExit;
    }
    // Comes before checkRoot, so a badly written value is reported as a usage error whatever state
    // the device root is in.
    if (const std::string problem = valueProblem(into); !problem.empty()) {
        err << "phone: " << problem << "; see phone --help.\n";
        return platform::cli::kUsageExit;
    }
    return checkRoot(into, err);
}

} // namespace phone
