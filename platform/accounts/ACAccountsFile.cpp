#include "platform/accounts/ACAccountsFile.h"

#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <filesystem>

namespace platform::accounts {

static constexpr const char* kDomain = "ACAccountsFileErrorDomain";

Status ACAccountsFile::replace(const Dictionary& contents) const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "making the folder of " + path_);
    return writePropertyListFile(path_, Value(contents), PropertyListFormat::Xml, 0600);
}

static void setMember(Array& list, const std::string& name, bool member) {
    auto it = std::find(list.begin(), list.end(), Value(name));
    if (member && it == list.end())
        list.push_back(Value(name));
    if (!member && it != list.end())
        list.erase(it);
}

Status ACAccountsFile::setDataclassEnabled(const std::string& accountIdentifier,
                                           const std::string& dataclass, bool enabled) const {
    auto file = readPropertyListFile(path_);
    if (!file || !file->isDictionary())
        return Error::withDescription(kDomain, 1, "no accounts file at " + path_);
    Dictionary& contents = file->asDictionary();
    Value* accounts = contents.contains("Accounts") ? &contents.at("Accounts") : nullptr;
    if (!accounts || !accounts->isArray())
        return Error::withDescription(kDomain, 2, "no account " + accountIdentifier);
    for (auto& entry : accounts->asArray()) {
        Dictionary* d = entry.isDictionary() ? &entry.asDictionary() : nullptr;
        if (!d || getOr<std::string>(*d, "Identifier", "") != accountIdentifier)
            continue;
        if (!get<Array>(*d, "EnabledDataclasses"))
            (*d)["EnabledDataclasses"] = Array();
        setMember((*d)["EnabledDataclasses"].asArray(), dataclass, enabled);
        return replace(contents);
    }
    return Error::withDescription(kDomain, 2, "no account " + accountIdentifier);
}

} // namespace platform::accounts
