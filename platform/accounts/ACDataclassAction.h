#pragma once

namespace platform::accounts {

// A choice offered to the wearer when an account or one of its data classes comes or goes;
// its meaning is the owner's. A destructive one removes data.
class ACDataclassAction {
public:
    static ACDataclassAction actionWithType(int type) { return ACDataclassAction(type, false); }
    static ACDataclassAction destructiveActionWithType(int type) {
        return ACDataclassAction(type, true);
    }

    int type() const { return type_; }
    bool isDestructive() const { return destructive_; }
    bool operator==(const ACDataclassAction&) const = default;

private:
    ACDataclassAction(int type, bool destructive) : type_(type), destructive_(destructive) {}

    int type_;
    bool destructive_;
};

} // namespace platform::accounts
