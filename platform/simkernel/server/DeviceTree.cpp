/*
 * Answers property reads and writes for two device tree paths from two property list files, one
 * for the NVRAM variables and one for the tree with its defaults node. Nothing is cached: each
 * read loads the file, and each change loads the whole dictionary, edits it and writes it back.
 * Through setProperty just the options path can be changed; the defaults node changes through
 * setDefault and removeDefaultsNode.
 */
#include "platform/simkernel/server/DeviceTree.h"

#include "platform/foundation/PropertyList.h"

#include <sys/stat.h>

namespace platform::simkernel {

static constexpr const char* kDefaultsNode = "defaults";

DeviceTree::DeviceTree(std::string nvramPath, std::string deviceTreePath)
    : nvramPath_(std::move(nvramPath)), deviceTreePath_(std::move(deviceTreePath)) {}

Status DeviceTree::ensureDefaults() {
    struct stat st;
    // An existing file is kept even without a defaults node, so a node taken out by
    // removeDefaultsNode does not come back here.
    if (::stat(deviceTreePath_.c_str(), &st) == 0)
        return {};
    Dictionary defaults{{"content-protect", Data{1}}};
    return writePropertyListFile(deviceTreePath_, Dictionary{{kDefaultsNode, defaults}},
                                 PropertyListFormat::Xml);
}

Dictionary DeviceTree::loadDictionary(const std::string& path) const {
    auto value = readPropertyListFile(path);
    // A missing or malformed file reads as empty, which lets the first write start from nothing.
    if (!value || !value->isDictionary())
        return {};
    return value->asDictionary();
}

Value DeviceTree::defaults() const {
    Dictionary tree = loadDictionary(deviceTreePath_);
    auto it = tree.find(kDefaultsNode);
    // The null value tells a missing node from an empty one: hasEntry reports the path for an
    // empty dictionary but not for this.
    if (it == tree.end() || !it->second.isDictionary())
        return Value();
    return it->second;
}

Dictionary DeviceTree::nvram() const {
    return loadDictionary(nvramPath_);
}

bool DeviceTree::hasEntry(const std::string& path) const {
    if (path == kDeviceTreeOptionsPath)
        return true;
    if (path == kDeviceTreeDefaultsPath)
        return defaults().isDictionary();
    return false;
}

std::optional<Value> DeviceTree::property(const std::string& path, const std::string& name) const {
    Value node;
    if (path == kDeviceTreeOptionsPath)
        node = nvram();
    else if (path == kDeviceTreeDefaultsPath)
        node = defaults();
    const Value* value = node.find(name);
    if (!value)
        return std::nullopt;
    return *value;
}

DKReturn DeviceTree::setProperty(const std::string& path, const std::string& name,
                                 const Value& value) {
    if (path != kDeviceTreeOptionsPath)
        return kDKReturnNotPermitted;
    if (name.empty() || name.size() > kMaxNameLength)
        return kDKReturnBadArgument;
    bool isText = value.isString();
    if (!isText && !value.isData())
        return kDKReturnBadArgument;
    size_t size = isText ? value.asString().size() : value.asData().size();
    if (size > kMaxValueLength)
        return kDKReturnBadArgument;
    Dictionary variables = nvram();
    // This name is a command: its text value names the variable to remove. Removing one that is
    // not there still rewrites the file and succeeds.
    if (name == kNVRAMDeletePropertyKey) {
        if (!isText)
            return kDKReturnBadArgument;
        variables.erase(value.asString());
    } else {
        variables[name] = value;
    }
    if (!writePropertyListFile(nvramPath_, variables, PropertyListFormat::Xml))
        return kDKReturnInternalError;
    return kDKReturnSuccess;
}

// Makes the node when it is missing, even with present false, so hasEntry finds the defaults path
// once the write succeeds.
Status DeviceTree::setDefault(const std::string& name, bool present) {
    Dictionary tree = loadDictionary(deviceTreePath_);
    Dictionary node;
    if (auto it = tree.find(kDefaultsNode); it != tree.end() && it->second.isDictionary())
        node = it->second.asDictionary();
    if (present)
        node[name] = Data{1};
    else
        node.erase(name);
    tree[kDefaultsNode] = node;
    return writePropertyListFile(deviceTreePath_, tree, PropertyListFormat::Xml);
}

Status DeviceTree::removeDefaultsNode() {
    Dictionary tree = loadDictionary(deviceTreePath_);
    tree.erase(kDefaultsNode);
    return writePropertyListFile(deviceTreePath_, tree, PropertyListFormat::Xml);
}

} // namespace platform::simkernel
