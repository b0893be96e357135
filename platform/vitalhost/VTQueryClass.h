#pragma once

#include <string>

// A query's class as the daemon hands it to a plug-in: compared by identity, with its
// superclass for the plug-ins that would rather ask "is a kind of".
class VTQueryClass {
public:
    VTQueryClass(std::string name, const VTQueryClass* superclass)
        : name_(std::move(name)), superclass_(superclass) {}
    VTQueryClass(const VTQueryClass&) = delete;
    VTQueryClass& operator=(const VTQueryClass&) = delete;

    const std::string& name() const { return name_; }
    const VTQueryClass* superclass() const { return superclass_; }
    bool isSubclassOfClass(const VTQueryClass& other) const {
        for (const VTQueryClass* c = this; c; c = c->superclass_)
            if (c == &other)
                return true;
        return false;
    }

private:
    std::string name_;
    const VTQueryClass* superclass_;
};
