#include "tools/songvaultctl/SongvaultScript.h"

#include "platform/archiver/JXClass.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace songvaultctl {

using platform::Array;
using platform::Value;
namespace tube = platform::tube;
using P = songvaultd::SVSongvaultServiceProtocol;
using C = songvaultd::SVSongvaultClientProtocol;

namespace {

const std::set<std::string> kSteps = {
    "diagnostic",      "begin",     "begin-async",  "pending",    "await",
    "update",          "query",     "end",          "terminated", "hold",
    "kill-self",       "validate",  "recreate",     "recover",    "lock",
    "unlock",          "import",    "import-async", "progress",   "await-import",
    "cancel-import",   "operation", "options",      "language",   "shared-path",
    "set-shared-path", "index",     "index-items",  "maintain", "backup", "restore",
    "begin-unanswered", "query-unanswered"};

// Progress as a short decimal: the float's nearest short form.
std::string progressText(double progress) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(float(progress)));
    return text;
}

bool isInteger(const std::string& text) {
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > first && std::all_of(text.begin() + long(first), text.end(),
                                              [](char c) { return c >= '0' && c <= '9'; });
}

Value parameterOf(const std::string& text) {
    if (text.rfind("s:", 0) == 0)
        return Value(text.substr(2));
    if (text.rfind("d:", 0) == 0)
        return Value(platform::Data(text.begin() + 2, text.end()));
    if (isInteger(text))
        return Value(int64_t(std::stoll(text)));
    if (text == "null")
        return Value();
    if (text == "{}")
        return Value(platform::Dictionary{});
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return Value(Array{Value(text.substr(1, text.size() - 2))});
    return Value(text);
}

// One line: integers, doubles, text in quotes, null, nested arrays in brackets, dictionaries
// as "{key=value,…}".
std::string render(const Value& value) {
    if (value.isArray()) {
        std::string out = "[";
        for (size_t i = 0; i < value.asArray().size(); ++i)
            out += (i ? "," : "") + render(value.asArray()[i]);
        return out + "]";
    }
    if (value.isDictionary()) {
        std::string out = "{";
        for (const auto& [key, item] : value.asDictionary())
            out += (out.size() > 1 ? "," : "") + key + "=" + render(item);
        return out + "}";
    }
    if (value.isString())
        return "\"" + value.asString() + "\"";
    if (value.isNull())
        return "null";
    return value.description();
}

// "a,b,c" as a list of parameters; "" as an empty one.
Array listOf(const std::string& text) {
    Array list;
    for (size_t start = 0; !text.empty() && start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        list.push_back(parameterOf(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return list;
}

std::string errorText(const tube::MaybeError& error) {
    if (!error)
        return "ok";
    return "error " + std::to_string(error->code()) + " " + error->localizedDescription();
}

// A failure the daemon gave no error for is a local one: never read as success.
std::string outcomeText(bool succeeded, const tube::MaybeError& error) {
    if (!succeeded && !error)
        return "error local the daemon answered failure without an error";
    return errorText(error);
}

std::string rowsOf(const std::optional<platform::Data>& archive) {
    if (!archive)
        return "none";
    auto rows = platform::archiver::JXKeyedUnarchiver::unarchivedObjectOfClasses(
        platform::archiver::propertyListClasses(), *archive);
    if (!rows.ok())
        return "unreadable";
    auto value = rows->toValue();
    return value ? render(*value) : "unreadable";
}

// An import's return data: an archive as "archive <rows>", a property list dictionary as
// "{key=value,…}", else as it is.
std::string renderReturnData(const Value& data) {
    if (!data.isData())
        return render(data);
    if (const std::string rows = rowsOf(data.asData()); rows != "unreadable")
        return "archive " + rows;
    auto plist = platform::readPropertyList(data.asData());
    if (!plist.ok() || !plist->isDictionary())
        return render(data);
    std::string out = "{";
    for (const auto& [key, value] : plist->asDictionary())
        out += (out.size() > 1 ? "," : "") + key + "=" + render(value);
    return out + "}";
}

// "@text" as the text's bytes, else the named file's bytes.
std::optional<platform::Data> dataOf(const std::string& value) {
    if (!value.empty() && value[0] == '@')
        return platform::Data(value.begin() + 1, value.end());
    std::ifstream in(value, std::ios::binary);
    if (!in)
        return std::nullopt;
    return platform::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The import's stream: a Unix socket connected to, or a file or FIFO opened for reading.
std::optional<platform::FileDescriptor> openStream(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    if (!S_ISSOCK(info.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? std::nullopt : std::optional(platform::FileDescriptor(fd));
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    platform::FileDescriptor held(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    return held;
}

// A comma-separated list of paths as a binary property list array.
platform::Data pathList(const std::string& paths) {
    Array array;
    for (size_t start = 0; start < paths.size();) {
        size_t end = paths.find(',', start);
        if (end == std::string::npos)
            end = paths.size();
        array.push_back(Value(paths.substr(start, end - start)));
        start = end + 1;
    }
    auto data = platform::writeBinaryPropertyList(Value(std::move(array)));
    return data.ok() ? std::move(*data) : platform::Data();
}

// The value after "name=" when the option has that name.
std::optional<std::string> optionValue(const std::string& option, const char* name) {
    const std::string prefix = std::string(name) + "=";
    if (option.rfind(prefix, 0) != 0)
        return std::nullopt;
    return option.substr(prefix.size());
}

std::string callFailure(const platform::Error& error) {
    return "failed " + error.localizedDescription();
}

} // namespace

SongvaultScript::~SongvaultScript() {
    connection_->cancel();
    queue_->sync([] {});
}

SongvaultScript::SongvaultScript(FILE* out, size_t diagnosticLines)
    : out_(out), diagnosticLines_(diagnosticLines),
      queue_(platform::dispatch::Queue::serial("songvaultctl.connection")) {
    connection_ = tube::Connection::create(songvaultd::kSVSongvaultServiceName, queue_);
    connection_->setEventHandler([](const tube::Event&) {});
    auto ended = [this](const char* how) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_)
            ended_ = how;
        changed_.notify_all();
    };
    connection_->setInterruptionHandler([ended] { ended("interrupted"); });
    connection_->setInvalidationHandler([ended] { ended("invalidated"); });
    tube::service<C>(
        tube::row<C::ImportProgress>(
            nullptr, tube::RunOn::connection(),
            [this](const tube::Caller&, platform::Uuid identifier, double progress) {
                std::lock_guard<std::mutex> lock(mutex_);
                for (size_t i = 0; i < imports_.size(); ++i)
                    if (imports_[i].identifier == identifier) {
                        ++imports_[i].progressSteps;
                        say("I" + std::to_string(i + 1) + " progress " + progressText(progress));
                        changed_.notify_all();
                        return;
                    }
            }),
        tube::row<C::TerminatedTransaction>(
            nullptr, tube::RunOn::connection(),
            [this](const tube::Caller&, platform::Uuid identifier, tube::MaybeError error) {
                std::lock_guard<std::mutex> lock(mutex_);
                std::string name = identifier.string();
                for (size_t i = 0; i < transactions_.size(); ++i)
                    if (transactions_[i] == identifier)
                        name = "T" + std::to_string(i + 1);
                terminations_.push_back("terminated " + name + " " + errorText(error));
                changed_.notify_all();
            }))
        .exportOn(*connection_);
    connection_->resume();
    proxy_ = std::make_unique<tube::Proxy<P>>(connection_);
}

void SongvaultScript::say(const std::string& line) {
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

std::optional<platform::Uuid> SongvaultScript::transaction(const std::string& name) const {
    if (name.rfind("uuid:", 0) == 0)
        return platform::Uuid::parse(name.substr(5));
    if (name.size() < 2 || name[0] != 'T' || !isInteger(name.substr(1)))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t index = size_t(std::stoul(name.substr(1)));
    return index >= 1 && index <= transactions_.size() ? transactions_[index - 1] : std::nullopt;
}

int SongvaultScript::run(const std::vector<std::string>& steps) {
    size_t at = 0;
    while (at < steps.size()) {
        const std::string& step = steps[at];
        if (step == "diagnostic")
            at = diagnostic(steps, at);
        else if (step == "begin" || step == "begin-async")
            at = begin(steps, at, step == "begin-async");
        else if (step == "begin-unanswered" || step == "query-unanswered")
            at = unanswered(steps, at);
        else if (step == "update")
            at = update(steps, at);
        else if (step == "query")
            at = query(steps, at);
        else if (step == "end")
            at = end(steps, at);
        else if (step == "operation")
            at = operation(steps, at);
        else if (step == "import" || step == "import-async")
            at = import(steps, at, step == "import-async");
        else if (step == "cancel-import")
            at = cancelImport(steps, at);
        else if (isMaintenanceStep(step))
            at = maintenance(steps, at);
        else if (step == "await-import" && at + 1 < steps.size()) {
            awaitImport(size_t(std::atoi(steps[at + 1].c_str() + 1)));
            at += 2;
        } else if (step == "progress" && at + 2 < steps.size()) {
            awaitProgress(size_t(std::atoi(steps[at + 1].c_str() + 1)),
                          size_t(std::atoi(steps[at + 2].c_str())));
            at += 3;
        } else if (step == "validate" || step == "recreate" || step == "recover" ||
                   step == "lock" || step == "unlock" || step == "backup" || step == "restore")
            at = library(steps, at);
        else if ((step == "pending" || step == "await") && at + 1 < steps.size()) {
            const size_t index = size_t(std::atoi(steps[at + 1].c_str() + 1));
            std::unique_lock<std::mutex> lock(mutex_);
            if (step == "await")
                changed_.wait(lock, [&] { return pending_[index].answered; });
            const std::string line = step == "await"            ? pending_[index].line
                                     : pending_[index].answered ? steps[at + 1] + " answered"
                                                                : steps[at + 1] + " pending";
            lock.unlock();
            say(line);
            at += 2;
        } else if (step == "terminated") {
            awaitTermination();
            ++at;
        } else if (step == "hold") {
            hold();
            ++at;
        } else if (step == "kill-self") {
            std::raise(SIGKILL);
        } else {
            std::fprintf(stderr, "songvaultctl: unknown step \"%s\"\n", step.c_str());
            return 64;
        }
    }
    return 0;
}

size_t SongvaultScript::diagnostic(const std::vector<std::string>&, size_t at) {
    auto reply = proxy_->callSync<P::PerformDiagnostic>();
    if (!reply.ok()) {
        say("diagnostic " + callFailure(reply.error()));
        return at + 1;
    }
    const auto& [text, error] = *reply;
    if (!text) {
        say("diagnostic " + errorText(error));
        return at + 1;
    }
    std::string shown = *text;
    if (diagnosticLines_ > 0) {
        size_t cut = 0;
        for (size_t lines = 0; lines < diagnosticLines_ && cut != std::string::npos; ++lines)
            cut = shown.find('\n', cut == 0 && lines == 0 ? 0 : cut + 1);
        if (cut != std::string::npos)
            shown = shown.substr(0, cut + 1);
    }
    std::fputs(shown.c_str(), out_);
    std::fflush(out_);
    return at + 1;
}

void SongvaultScript::noteBegin(size_t index, std::optional<platform::Uuid> identifier,
                                const tube::MaybeError& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    transactions_[index] = identifier;
    pending_[index + 1] = {true, "begin T" + std::to_string(index + 1) + " " +
                                     (identifier ? std::string("ok") : errorText(error))};
    changed_.notify_all();
}

size_t SongvaultScript::begin(const std::vector<std::string>& steps, size_t at, bool async) {
    if (at + 2 >= steps.size()) {
        say("begin needs a path and options");
        return steps.size();
    }
    const std::optional<std::string> path =
        steps[at + 1] == "-" ? std::nullopt : std::optional<std::string>(steps[at + 1]);
    const uint64_t options = std::strtoull(steps[at + 2].c_str(), nullptr, 10);
    const std::string priorityToken = "@priority=";
    const bool hasPriority = at + 3 < steps.size() && steps[at + 3].rfind(priorityToken, 0) == 0;
    const uint64_t priority =
        hasPriority ? std::strtoull(steps[at + 3].c_str() + priorityToken.size(), nullptr, 10) : 0;
    size_t index;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        index = transactions_.size();
        transactions_.push_back(std::nullopt);
        pending_[index + 1] = {};
    }
    proxy_->call<P::BeginTransaction>(
        path, priority, options,
        [this, index](std::optional<platform::Uuid> identifier, tube::MaybeError error) {
            noteBegin(index, identifier, error);
        },
        [this, index](const platform::Error& failed) {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_[index + 1] = {true, "begin T" + std::to_string(index + 1) + " " +
                                             callFailure(failed)};
            changed_.notify_all();
        });
    if (!async) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return pending_[index + 1].answered; });
        const std::string line = pending_[index + 1].line;
        lock.unlock();
        say(line);
    }
    return at + (hasPriority ? 4 : 3);
}

// A begin or a query sent without a reply handler: the daemon hears a call that wants no
// answer, so it has no way to give one.
size_t SongvaultScript::unanswered(const std::vector<std::string>& steps, size_t at) {
    if (at + 2 >= steps.size()) {
        say(steps[at] + " needs two arguments");
        return steps.size();
    }
    std::function<void(const platform::Error&)> failed = [this](const platform::Error& error) {
        say("unanswered " + callFailure(error));
    };
    if (steps[at] == "begin-unanswered") {
        const std::optional<std::string> path =
            steps[at + 1] == "-" ? std::nullopt : std::optional<std::string>(steps[at + 1]);
        proxy_->call<P::BeginTransaction>(path, uint64_t(0),
                                          std::strtoull(steps[at + 2].c_str(), nullptr, 10),
                                          tube::ClientCall<P::BeginTransaction>::ReplyHandler(),
                                          failed);
    } else {
        proxy_->call<P::ExecuteQuery>(steps[at + 2], Array(), platform::Dictionary(),
                                      transaction(steps[at + 1]),
                                      tube::ClientCall<P::ExecuteQuery>::ReplyHandler(), failed);
    }
    say(steps[at] + " sent");
    return at + 3;
}

size_t SongvaultScript::update(const std::vector<std::string>& steps, size_t at) {
    if (at + 2 >= steps.size()) {
        say("update needs a transaction and a statement");
        return steps.size();
    }
    Array parameters;
    size_t next = at + 3;
    for (; next < steps.size() && !kSteps.count(steps[next]); ++next)
        parameters.push_back(parameterOf(steps[next]));
    auto reply =
        proxy_->callSync<P::ExecuteUpdate>(steps[at + 2], parameters, transaction(steps[at + 1]));
    if (!reply.ok())
        say("update " + callFailure(reply.error()));
    else
        say("update " + outcomeText(std::get<0>(*reply), std::get<1>(*reply)));
    return next;
}

size_t SongvaultScript::query(const std::vector<std::string>& steps, size_t at) {
    if (at + 2 >= steps.size()) {
        say("query needs a transaction and a statement");
        return steps.size();
    }
    Array parameters;
    platform::Dictionary options;
    const std::map<std::string, const char*> optionKeys = {
        {"@begin", songvaultd::SVDatabaseQueryOptionRangeBeginKey},
        {"@count", songvaultd::SVDatabaseQueryOptionCountKey},
        {"@limit-property", songvaultd::SVDatabaseQueryOptionLimitPropertyKey},
        {"@limit-value", songvaultd::SVDatabaseQueryOptionLimitValueKey}};
    size_t next = at + 3;
    for (; next < steps.size() && !kSteps.count(steps[next]); ++next) {
        const std::string& token = steps[next];
        const size_t equals = token.find('=');
        auto key = token[0] == '@' && equals != std::string::npos
                       ? optionKeys.find(token.substr(0, equals))
                       : optionKeys.end();
        if (key != optionKeys.end())
            options[key->second] = parameterOf(token.substr(equals + 1));
        else
            parameters.push_back(parameterOf(token));
    }
    auto reply = proxy_->callSync<P::ExecuteQuery>(steps[at + 2], parameters, options,
                                                   transaction(steps[at + 1]));
    if (!reply.ok())
        say("query " + callFailure(reply.error()));
    else
        say("query " + rowsOf(std::get<0>(*reply)) + " " + errorText(std::get<1>(*reply)));
    return next;
}

size_t SongvaultScript::end(const std::vector<std::string>& steps, size_t at) {
    if (at + 2 >= steps.size()) {
        say("end needs a transaction and commit or rollback");
        return steps.size();
    }
    auto reply =
        proxy_->callSync<P::EndTransaction>(transaction(steps[at + 1]), steps[at + 2] == "commit");
    if (!reply.ok())
        say("end " + callFailure(reply.error()));
    else
        say("end " + outcomeText(std::get<0>(*reply), std::get<1>(*reply)));
    return at + 3;
}

size_t SongvaultScript::operation(const std::vector<std::string>& steps, size_t at) {
    namespace keys = platform::medialib;
    if (at + 2 >= steps.size()) {
        say("operation needs a type and a path");
        return steps.size();
    }
    std::optional<platform::Dictionary> attributes = platform::Dictionary{};
    platform::Dictionary options;
    if (steps[at + 2] != "-")
        options[keys::SVDatabaseOperationOptionDatabasePathKey] = Value(steps[at + 2]);
    Array statements;
    Array assets;
    const std::map<std::string, const char*> assetKeys = {
        {"asset:type", keys::SVDatabaseOperationAttributeDownloadedAssetEntityTypeKey},
        {"asset:pid", keys::SVDatabaseOperationAttributeDownloadedAssetPersistentIdKey},
        {"asset:track", keys::SVDatabaseOperationAttributeDownloadedAssetTrackPathKey},
        {"asset:protection", keys::SVDatabaseOperationAttributeDownloadedAssetProtectionTypeKey},
        {"asset:lyrics", keys::SVDatabaseOperationAttributeDownloadedAssetLyricsPathKey},
        {"asset:artwork", keys::SVDatabaseOperationAttributeDownloadedAssetArtworkPathKey},
        {"asset:savant", keys::SVDatabaseOperationAttributeDownloadedAssetSavantDataPathKey}};
    size_t next = at + 3;
    for (; next < steps.size() && !kSteps.count(steps[next]); ++next) {
        const std::string& word = steps[next];
        const size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (word == "serial")
            options[keys::SVDatabaseOperationOptionEnqueueSerially] = Value(true);
        else if (word == "readonly")
            options[keys::SVDatabaseOperationOptionReadOnlyKey] = Value(true);
        else if (word == "no-attributes")
            attributes.reset();
        else if (key == "in")
            options[keys::SVDatabaseOperationOptionTransactionIdentifierKey] =
                transaction(value) ? Value(*transaction(value)) : Value();
        else if (key == "wait" && attributes)
            (*attributes)[keys::SVDatabaseOperationAttributeTestWaitTimeInterval] =
                Value(std::stod(value));
        else if (key == "sql")
            statements.push_back(Value(
                platform::Dictionary{{keys::SVDatabaseStatementSQLKey, Value(value)},
                                     {keys::SVDatabaseStatementParametersKey, Value(Array{})}}));
        else if (key == "p" && !statements.empty())
            statements.back()
                .asDictionary()[keys::SVDatabaseStatementParametersKey]
                .asArray()
                .push_back(parameterOf(value));
        else if ((key == "ids" || key == "props" || key == "values") && attributes)
            (*attributes)[key == "ids"     ? keys::SVDatabaseOperationAttributePersistentIDsArrayKey
                          : key == "props" ? keys::SVDatabaseOperationAttributePropertiesKey
                                           : keys::SVDatabaseOperationAttributeValuesKey] =
                Value(listOf(value));
        else if (key == "class" && attributes)
            (*attributes)[keys::SVDatabaseOperationAttributeEntityClassKey] = Value(value);
        else if (word == "asset")
            assets.push_back(Value(platform::Dictionary{}));
        else if (assetKeys.count(key) && !assets.empty())
            assets.back().asDictionary()[assetKeys.at(key)] =
                key == "asset:type" || key == "asset:pid" || key == "asset:protection"
                    ? parameterOf(value)
                    : Value(value);
        else if (key.rfind("attr:", 0) == 0 && attributes)
            (*attributes)[key.substr(5)] = parameterOf(value);
        else if (key.rfind("opt:", 0) == 0)
            options[key.substr(4)] = parameterOf(value);
    }
    if (!assets.empty() && attributes)
        (*attributes)[keys::SVDatabaseOperationAttributeDownloadedAssetsListKey] = Value(assets);
    if (!statements.empty() && attributes)
        (*attributes)[keys::SVDatabaseOperationAttributeStatementsKey] = Value(statements);
    auto reply = proxy_->callSync<P::PerformDatabaseOperation>(
        uint64_t(std::strtoull(steps[at + 1].c_str(), nullptr, 10)), attributes,
        std::optional<platform::Dictionary>(options));
    if (!reply.ok())
        say("operation " + callFailure(reply.error()));
    else
        say("operation " + outcomeText(std::get<0>(*reply), std::get<1>(*reply)));
    return next;
}

size_t SongvaultScript::library(const std::vector<std::string>& steps, size_t at) {
    const std::string& step = steps[at];
    if (step != "unlock" && at + 1 >= steps.size()) {
        say(step + " needs an argument");
        return steps.size();
    }
    const std::optional<std::string> argument =
        step == "unlock" ? std::nullopt : std::optional<std::string>(steps[at + 1]);
    auto reply = step == "validate"   ? proxy_->callSync<P::ValidateDatabase>(argument)
                 : step == "recreate" ? proxy_->callSync<P::RecreateDatabase>(argument)
                 : step == "recover"  ? proxy_->callSync<P::AttemptRecovery>(argument)
                 : step == "lock"     ? proxy_->callSync<P::LockDatabase>(argument)
                 : step == "backup"   ? proxy_->callSync<P::PerformBackup>(argument)
                 : step == "restore"  ? proxy_->callSync<P::PerformRestore>(argument)
                                      : proxy_->callSync<P::UnlockDatabase>();
    if (!reply.ok())
        say(step + " " + callFailure(reply.error()));
    else
        say(step + " " + outcomeText(std::get<0>(*reply), std::get<1>(*reply)));
    return at + (argument ? 2 : 1);
}

size_t SongvaultScript::import(const std::vector<std::string>& steps, size_t at, bool async) {
    if (at + 2 >= steps.size()) {
        say("import needs a source and a path");
        return steps.size();
    }
    auto request = std::make_shared<platform::medialib::SV3DatabaseImport>();
    request->libraryPath = steps[at + 2];
    // A file's bytes, or with a leading '@' the text after it.
    auto bytesOrSay = [this](const std::string& value) {
        auto bytes = dataOf(value);
        if (!bytes)
            say("cannot read " + value);
        return bytes.value_or(platform::Data{});
    };
    size_t next = at + 3;
    for (; next < steps.size(); ++next) {
        const std::string& option = steps[next];
        if (option == "suspendable")
            request->isSuspendable = true;
        else if (option == "server")
            request->isServerImport = true;
        else if (option.rfind("sync-library=", 0) == 0)
            request->syncLibraryID = option.substr(std::strlen("sync-library="));
        else if (option == "owned")
            request->tracksAreLibraryOwnedContent = true;
        else if (option == "playlists-owned")
            request->playlistsAreLibraryOwnedContent = true;
        else if (option == "pending-match")
            request->isPendingMatch = true;
        else if (option == "longtale")
            request->isLongtaleEnabled = true;
        else if (option == "reset")
            request->isResetSync = true;
        else if (option.rfind("anchor=", 0) == 0)
            request->syncAnchor = option.substr(std::strlen("anchor="));
        else if (option.rfind("stream=", 0) == 0) {
            request->fileHandle = openStream(option.substr(std::strlen("stream=")));
            if (!request->fileHandle)
                say("cannot open the stream " + option.substr(std::strlen("stream=")));
        } else if (auto tracks = optionValue(option, "tracks"))
            request->trackData = pathList(*tracks);
        else if (auto playlists = optionValue(option, "playlists"))
            request->playlistData = pathList(*playlists);
        else if (auto trackData = optionValue(option, "track-data"))
            request->trackData = bytesOrSay(*trackData);
        else if (auto playlistData = optionValue(option, "playlist-data"))
            request->playlistData = bytesOrSay(*playlistData);
        else if (auto quality = optionValue(option, "video-quality"))
            request->preferredVideoQuality = std::strtoll(quality->c_str(), nullptr, 10);
        else if (auto account = optionValue(option, "account"))
            request->storeAccountID = std::strtoll(account->c_str(), nullptr, 10);
        else if (auto base = optionValue(option, "base-playlist"))
            request->hearthcastBasePlaylistID = uint32_t(std::strtoul(base->c_str(), nullptr, 10));
        else
            break;
    }
    const uint64_t source = std::strtoull(steps[at + 1].c_str(), nullptr, 10);
    size_t index;
    platform::Uuid identifier = platform::Uuid::random();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        index = imports_.size() + 1;
        imports_.push_back({identifier, 0, std::nullopt});
    }
    const std::string name = "I" + std::to_string(index);
    auto answered = [this, index](std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        imports_[index - 1].line = std::move(line);
        changed_.notify_all();
    };
    proxy_->call<P::PerformImport>(
        request, source, identifier,
        [answered, name](bool success, tube::MaybeError error, Value data) {
            answered("import " + name + " " + outcomeText(success, error) +
                     (data.isNull() ? "" : " " + renderReturnData(data)));
        },
        [answered, name](const platform::Error& failed) {
            answered("import " + name + " " + callFailure(failed));
        });
    if (!async)
        awaitImport(index);
    return next;
}

void SongvaultScript::awaitImport(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index < 1 || index > imports_.size()) {
        lock.unlock();
        say("no import I" + std::to_string(index));
        return;
    }
    changed_.wait(lock, [&] { return imports_[index - 1].line.has_value(); });
    const std::string line = *imports_[index - 1].line;
    lock.unlock();
    say(line);
}

void SongvaultScript::awaitProgress(size_t index, size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index < 1 || index > imports_.size())
        return;
    changed_.wait(lock, [&] {
        return imports_[index - 1].progressSteps >= count || imports_[index - 1].line;
    });
}

size_t SongvaultScript::cancelImport(const std::vector<std::string>& steps, size_t at) {
    if (at + 1 >= steps.size()) {
        say("cancel-import needs a source");
        return steps.size();
    }
    auto reply = proxy_->callSync<P::CancelImport>(
        uint64_t(std::strtoull(steps[at + 1].c_str(), nullptr, 10)));
    if (!reply.ok())
        say("cancel-import " + callFailure(reply.error()));
    else
        say("cancel-import " + outcomeText(std::get<0>(*reply), std::get<1>(*reply)));
    return at + 2;
}

void SongvaultScript::hold() {
    say("holding");
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended_.has_value(); });
    const std::string how = *ended_;
    lock.unlock();
    say(how);
}

void SongvaultScript::awaitTermination() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !terminations_.empty(); });
    const std::string line = terminations_.front();
    terminations_.pop_front();
    lock.unlock();
    say(line);
}

} // namespace songvaultctl
