#include "platform/nearfield/PowerAssertion.h"

#include <algorithm>
#include <mutex>

namespace platform::nearfield {

namespace {

struct Book {
    std::mutex mutex;
    std::vector<PowerAssertionRecord> held;
    uint32_t nextId = 1;
    uint64_t created = 0;
    bool failCreate = false;
    bool failRelease = false;
};

Book& book() {
    static Book* instance = new Book;
    return *instance;
}

} // namespace

bool createPowerAssertion(const std::string& type, int level, const std::string& name,
                          uint32_t* id) {
    Book& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.failCreate || !id)
        return false;
    PowerAssertionRecord record{b.nextId++, type, level, name};
    b.held.push_back(record);
    ++b.created;
    *id = record.id;
    return true;
}

bool releasePowerAssertion(uint32_t id) {
    Book& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.failRelease)
        return false;
    auto it = std::find_if(b.held.begin(), b.held.end(),
                           [id](const PowerAssertionRecord& r) { return r.id == id; });
    if (it == b.held.end())
        return false;
    b.held.erase(it);
    return true;
}

std::vector<PowerAssertionRecord> heldPowerAssertions() {
    Book& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.held;
}

uint64_t createdPowerAssertionCount() {
    Book& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.created;
}

void setPowerAssertionFailuresForTesting(bool failCreate, bool failRelease) {
    Book& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.failCreate = failCreate;
    b.failRelease = failRelease;
}

void resetPowerAssertionsForTesting() {
    Book& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.held.clear();
    b.created = 0;
    b.failCreate = b.failRelease = false;
}

} // namespace platform::nearfield
