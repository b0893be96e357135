/*
 * Renders the daemon's collected state as one plain text report and writes it to a file. Each list
 * becomes a titled block through appendBlock, with small adapters that turn strings, imports and
 * connection values into text. The member lists hold callables or describable items, so their text
 * is produced when the report is built and not when they were collected.
 */
#include "songlibrary/Daemon/diagnostics/SVDDiagnostic.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/AtomicFile.h"

namespace songvaultd {

namespace {

// One level is four spaces. The level must not be negative, as the cast would turn it into a huge
// length.
std::string indentOf(int level) {
    return std::string(size_t(level) * 4, ' ');
}

// "Title:", then each element on a line of its own (or "(None)"), then a line feed.
template <class Items, class Text>
void appendBlock(std::string& out, const Items& items, const char* title, int level, Text text) {
    // Line feeds come before the items, and the last one closes the block: an empty "Active
    // Clients" gives "Active Clients:", "(None)" and a line end. Only the first line of an item
    // with several lines is indented.
    const std::string indent = indentOf(level);
    out += indent + title + ":";
    if (items.empty())
        out += "\n" + indent + "(None)";
    for (const auto& item : items)
        out += "\n" + indent + text(item);
    out += "\n";
}

void appendDescribableArray(std::string& out, const std::vector<SVDDescribed>& items,
                            const char* title, int level = 0) {
    appendBlock(out, items, title, level, [](const SVDDescribed& d) { return d(); });
}

void appendImports(std::string& out, const std::vector<SVDDescribedImport>& items,
                   const char* title) {
    appendBlock(out, items, title, 0,
                [](const SVDDescribedImport& d) { return d.longDescription(); });
}

// Each closure keeps its own copy of the string, so the result stays valid after the source list
// is gone.
std::vector<SVDDescribed> describedStrings(const std::vector<std::string>& items) {
    std::vector<SVDDescribed> out;
    for (const std::string& item : items)
        out.push_back([item] { return item; });
    return out;
}

std::vector<SVDDescribed> describedValues(const platform::Dictionary& pool, const char* key) {
    std::vector<SVDDescribed> out;
    // A missing key, or a value that is not an array, gives an empty list, which is then printed
    // as "(None)".
    if (const platform::Array* items = platform::get<platform::Array>(pool, key))
        for (const platform::Value& item : *items)
            out.push_back([item] { return item.description(); });
    return out;
}

void appendConnections(std::string& out, const std::map<std::string, platform::Dictionary>& pools) {
    out += "Database Connections:\n";
    // The map iterates in order of its keys, so libraries appear sorted by path and reports can be
    // compared with each other.
    for (const auto& [path, pool] : pools) {
        out += "Library at path \"" + path + "\"\n";
        appendDescribableArray(out, describedValues(pool, "availableWriters"),
                               "Writer Available Connections", 1);
        out += "\n";
        appendDescribableArray(out, describedValues(pool, "busyWriters"), "Writer Busy Connections",
                               1);
        out += "\n";
        appendDescribableArray(out, describedValues(pool, "availableReaders"),
                               "Reader Available Connections", 1);
        out += "\n";
        appendDescribableArray(out, describedValues(pool, "busyReaders"), "Reader Busy Connections",
                               1);
        out += "\n\n";
    }
}

} // namespace

// The report is dated when the object is made, so a later description still shows the time of
// collection.
SVDDiagnostic::SVDDiagnostic(std::optional<std::string> reason)
    : date_(platform::Date::fromSystemClock(platform::Clock::wallNow())),
      reason_(std::move(reason)) {}

// Builds the text anew on every call and caches nothing. Blocks end with one line feed, and the
// extra one added after them makes the blank line between sections.
std::string SVDDiagnostic::description() const {
    std::string out = "Songvault Diagnostic\n";
    out += "Collected at " + date_.iso8601() + "\n";
    // Without a reason the line is left out, whereas a missing importer error further down is
    // printed as "(null)".
    if (reason_)
        out += "Reason: " + *reason_ + "\n";
    out += "\n";
    out += std::string("Locked: ") + (locked_ ? "YES" : "NO") + "\n\n";
    appendDescribableArray(out, activeClients_, "Active Clients");
    out += "\n";
    appendDescribableArray(out, describedStrings(tubeTransactions_), "Active TUBE Transactions");
    out += "\n";
    appendDescribableArray(out, fileDiagnostics_, "Database Files");
    out += "\n";
    out += std::string("Writer State: ") + (writerSuspended_ ? "SUSPENDED" : "ACTIVE") + "\n\n";
    appendDescribableArray(out, activeTransactions_, "Active Transactions");
    out += "\n";
    appendDescribableArray(out, concurrentOperations_, "Enqueued Concurrent Operations");
    out += "\n";
    appendDescribableArray(out, serialOperations_, "Enqueued Serial Operations");
    out += "\n";
    out += "Last Importer Error: " +
           (lastImportError_ ? lastImportError_->description() : std::string("(null)")) + "\n\n";
    appendImports(out, activeImports_, "Active Import Operations");
    out += "\n";
    appendImports(out, suspendedImports_, "Suspended Import Operations");
    out += "\n";
    appendConnections(out, connectionDiagnostics_);
    return out;
}

bool SVDDiagnostic::writeToFile(const std::string& path, platform::Error* error) const {
    // The whole text is ready before the file is touched, and the atomic write avoids leaving half
    // a report under the final name. The error is set only on failure.
    const std::string text = description();
    auto written = platform::writeFileAtomically(path, text);
    if (!written.ok()) {
        platform::setError(error, written.error());
        return false;
    }
    return true;
}

} // namespace songvaultd
