/*
 * Turns one comma-separated line into a binary property list laid out as a keyed archive, and
 * reads such an archive back into a flat dictionary under short field names. Writing starts in
 * changeFromLine, which gathers the keys for the kind of change and hands them to finish; that
 * serialises them and pairs the bytes with a change type and an object identifier. Reading in
 * describe walks the same nesting of dictionaries and takes each field's $value. Both directions
 * find their archive keys in one table, so an edit there changes what is written and what is
 * recognised together.
 */
#include "tools/phone/PhoneConsent.h"

#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstdlib>
#include <span>
#include <vector>

namespace phone {

using platform::Data;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kUpdateClass = "PRVDSyncUpdateAccessAction";
constexpr const char* kOverrideClass = "PRVDSyncOverrideAccessAction";

// Archive key, and the name the phone prints the field under.
struct ConsentKey {
    const char* key;
    const char* field;
};
constexpr ConsentKey kKeys[] = {
    {"PRVDSyncAccessActionServiceIdentifierKey", "service"},
    {"PRVDSyncAccessActionVersionNumberKey", "version"},
    {"PRVDSyncAccessActionChangeTypeKey", "changeType"},
    {"PRVDSyncAccessActionMasterClientIdentifierKey", "master"},
    {"PRVDSyncAccessActionSlaveClientIdentifierKey", "slave"},
    {"PRVDSyncAccessActionClientTypeKey", "clientType"},
    {"PRVDSyncUpdateAccessActionStatusKey", "status"},
};
// The index is the number stored in the archive, so the order matters: "allow" sits at 2 and goes
// out as status 2. The bound of 6 in describe has to follow this table's length.
constexpr const char* kStatusNames[] = {"error", "reset", "allow", "deny", "master_set_allow",
                                        "master_set_deny"};
// The blank at 0 puts add, update and delete on 1, 2 and 3. named skips blank entries, so an empty
// field does not match it.
constexpr const char* kChangeTypeNames[] = {"", "add", "update", "delete"};

// A field name missing from the table gives an empty key, not an error, so the literals passed
// here must match a field of kKeys exactly.
const char* keyFor(const std::string& field) {
    for (const auto& k : kKeys)
        if (field == k.field)
            return k.key;
    return "";
}

// Empty fields are kept and there is at least one part: "a,,b" gives three and an empty line gives
// one empty string, which is why changeFromLine can read f[0] untested. Commas have no escape.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

// A name of `names`, or a number; -1 for neither.
int64_t named(const std::string& text, std::span<const char* const> names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (text == names[i] && *names[i])
            return int64_t(i);
    // The whole text must be a number: "2" gives 2 and "2x" gives -1. A written "-5" comes back as
    // it is, so status and change type are tested for being below zero, not for -1.
    char* end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' ? n : -1;
}

Value string(const std::string& s) { return Dictionary{{"$class", "JXString"}, {"$value", s}}; }
Value signedNumber(int64_t n) {
    return Dictionary{{"$class", "JXNumber"}, {"$type", "i"}, {"$value", n}};
}
// Used for the status alone; the other numbers of a change are written signed, with type "i".
Value unsignedNumber(uint64_t n) {
    return Dictionary{{"$class", "JXNumber"}, {"$type", "u"}, {"$value", n}};
}

// The path is $top, root, then $class beside $keys. describe follows the same path, so the two
// have to change together.
platform::Result<Data> archive(const std::string& className, Dictionary keys) {
    Dictionary root{{"$class", className}, {"$keys", std::move(keys)}};
    Dictionary top{{"root", std::move(root)}};
    return platform::writeBinaryPropertyList(
        Value(Dictionary{{"$archiver", "JXKeyedArchiver"}, {"$version", int64_t(1)}, {"$top", top}}));
}

// An override or foreign archive holds just these three keys; update adds the client, its type and
// the status.
Dictionary baseKeys(const std::string& service, int64_t changeType) {
    return {{keyFor("service"), string(service)},
            {keyFor("version"), signedNumber(2)},
            {keyFor("changeType"), signedNumber(changeType)}};
}

platform::Result<ConsentChange> finish(const std::string& className, Dictionary keys,
                                       int64_t changeType, std::string id) {
    auto data = archive(className, std::move(keys));
    if (!data)
        return data.error();
    return ConsentChange{std::move(*data), changeType, std::move(id)};
}

platform::Error bad(const std::string& line) {
    return platform::Error::posix(EINVAL, "not a consent change: " + line);
}

// The identifier joins class, service and client but not the status, so an allow and a later deny
// for one client of a service carry the same identifier.
platform::Result<ConsentChange> update(const std::string& service, const std::string& client,
                                       int64_t status, int64_t changeType, int64_t clientType) {
    Dictionary keys = baseKeys(service, changeType);
    keys[keyFor("slave")] = string(client);
    keys[keyFor("clientType")] = signedNumber(clientType);
    keys[keyFor("status")] = unsignedNumber(uint64_t(status));
    return finish(kUpdateClass, std::move(keys), changeType,
                  std::string(kUpdateClass) + "-" + service + "-" + client);
}

} // namespace

platform::Result<ConsentChange> PhoneConsent::changeFromLine(const std::string& line) {
    auto f = split(line);
    // The last two fields are optional: "update,S,C,allow" gives status 2, change type 1 (add) and
    // client type 0.
    if (f[0] == "update" && f.size() >= 4 && f.size() <= 6) {
        int64_t status = named(f[3], kStatusNames);
        int64_t changeType = f.size() > 4 ? named(f[4], kChangeTypeNames) : 1;
        int64_t clientType = f.size() > 5 ? named(f[5], {}) : 0;
        if (status < 0 || changeType < 0)
            return bad(line);
        return update(f[1], f[2], status, changeType, clientType);
    }
    if (f[0] == "override" && (f.size() == 2 || f.size() == 3)) {
        int64_t changeType = f.size() > 2 ? named(f[2], kChangeTypeNames) : 1;
        if (changeType < 0)
            return bad(line);
        return finish(kOverrideClass, baseKeys(f[1], changeType), changeType,
                      std::string(kOverrideClass) + "-" + f[1]);
    }
    if (f[0] == "foreign" && f.size() == 3)
        return finish(f[1], baseKeys(f[2], 1), 1, f[1] + "-" + f[2]);
    if (f[0] == "huge" && f.size() == 2) {
        // atoll gives 0 for text that does not start with a number, so the one test below turns
        // away words, zero and negative counts. "huge,5" becomes an allow for the client "aaaaa".
        long long bytes = std::atoll(f[1].c_str());
        if (bytes <= 0)
            return bad(line);
        return update("kPRVServiceCamera", std::string(size_t(bytes), 'a'), 2, 1, 0);
    }
    return bad(line);
}

std::optional<Dictionary> PhoneConsent::describe(const Data& data) {
    auto value = platform::readPropertyList(std::span(data.data(), data.size()));
    if (!value || !value->isDictionary())
        return std::nullopt;
    // A step that finds nothing leaves null and the later ones pass it on, so a single test at the
    // end covers a break anywhere along the path.
    const Dictionary* top = platform::get<Dictionary>(value->asDictionary(), "$top");
    const Dictionary* root = top ? platform::get<Dictionary>(*top, "root") : nullptr;
    const std::string* className = root ? platform::get<std::string>(*root, "$class") : nullptr;
    const Dictionary* keys = root ? platform::get<Dictionary>(*root, "$keys") : nullptr;
    if (!className || !keys || (*className != kUpdateClass && *className != kOverrideClass))
        return std::nullopt;
    Dictionary out{{"class", *className}};
    // A field that is absent, or has no $value, is left out of the result and does not fail the
    // archive.
    for (const auto& k : kKeys) {
        const Dictionary* object = platform::get<Dictionary>(*keys, k.key);
        const Value* v = object ? platform::get<Value>(*object, "$value") : nullptr;
        if (v)
            out[k.field] = *v;
    }
    // The number stays under "status" in any case; a value outside the table just gets no
    // statusName.
    if (const auto* status = platform::get<Dictionary>(*keys, keyFor("status")))
        if (const Value* v = platform::get<Value>(*status, "$value"); v && v->isInteger() && v->asUInt() < 6)
            out["statusName"] = kStatusNames[v->asUInt()];
    return out;
}

} // namespace phone
