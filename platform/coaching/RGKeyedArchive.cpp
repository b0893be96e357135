#include "platform/coaching/RGKeyedArchive.h"

#include "platform/foundation/PropertyList.h"

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

namespace {

Data archive(const char* className, std::optional<Value> root) {
    Dictionary d{{"class", className}};
    if (root)
        d["root"] = std::move(*root);
    auto bytes = platform::writeBinaryPropertyList(Value(std::move(d)));
    return bytes ? *bytes : Data();
}

// The root of an archive of the class; null Value for no root; none for anything else.
std::optional<Value> rootOf(const Data& bytes, const char* className) {
    auto read = platform::readBinaryPropertyList(bytes);
    if (!read || !read->isDictionary())
        return std::nullopt;
    const Dictionary& d = read->asDictionary();
    if (platform::getOr<std::string>(d, "class", "") != className)
        return std::nullopt;
    auto it = d.find("root");
    return it == d.end() ? Value() : it->second;
}

} // namespace

Data RGKeyedArchive::archiveActivitySummary(const VTActivitySummary& summary) {
    return archive("VTActivitySummary", Value(summary.archive()));
}

Data RGKeyedArchive::archiveGraph(const Array& graph) {
    return archive("JXArray", Value(graph));
}

Data RGKeyedArchive::archiveNull() {
    return archive("JXNull", std::nullopt);
}

Data RGKeyedArchive::archiveAchievement(const _VTAchievement& achievement) {
    return archive("_VTAchievement", Value(achievement.dictionary()));
}

std::optional<VTActivitySummary> RGKeyedArchive::unarchiveActivitySummary(const Data& bytes) {
    auto root = rootOf(bytes, "VTActivitySummary");
    if (!root || !root->isData())
        return std::nullopt;
    return VTActivitySummary::unarchive(root->asData());
}

std::optional<Array> RGKeyedArchive::unarchiveGraph(const Data& bytes) {
    auto root = rootOf(bytes, "JXArray");
    if (!root || !root->isArray())
        return std::nullopt;
    return root->asArray();
}

bool RGKeyedArchive::isArchivedNull(const Data& bytes) {
    auto root = rootOf(bytes, "JXNull");
    return root && root->isNull();
}

std::optional<_VTAchievement> RGKeyedArchive::unarchiveAchievement(const Data& bytes) {
    auto root = rootOf(bytes, "_VTAchievement");
    if (!root || !root->isDictionary())
        return std::nullopt;
    return _VTAchievement::fromDictionary(root->asDictionary());
}
