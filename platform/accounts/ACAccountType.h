#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace platform::accounts {

// A kind of account and the data classes an account of it can sync.
class ACAccountType {
public:
    ACAccountType(std::string identifier, std::vector<std::string> syncableDataclasses)
        : identifier_(std::move(identifier)), syncable_(std::move(syncableDataclasses)) {}

    const std::string& identifier() const { return identifier_; }
    const std::vector<std::string>& syncableDataclasses() const { return syncable_; }
    bool syncsDataclass(const std::string& dataclass) const {
        return std::find(syncable_.begin(), syncable_.end(), dataclass) != syncable_.end();
    }

private:
    std::string identifier_;
    std::vector<std::string> syncable_;
};

using ACAccountTypeRef = std::shared_ptr<const ACAccountType>;

} // namespace platform::accounts
