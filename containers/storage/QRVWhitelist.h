#pragma once

#include "containers/storage/QRVContainerClass.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace crated {

// The well-known system (class 12) and system group (class 13) container identifiers. Such a
// container's directory is named after its identifier, a client may reach it without being
// entitled to it, and clean-ups leave it under its name. Built once, never changed.
class QRVWhitelist {
public:
    using Mapping = std::map<std::string, std::string>; // identifier -> directory name

    // Built on first use; the group map gains one identifier on internal builds.
    static const QRVWhitelist& sharedWhitelist();
    // Tests: the next sharedWhitelist() is built anew (after the internal-build answer changed).
    static void resetSharedWhitelistForTesting();

    // initWithSystemContainerMapping:systemGroupContainerMapping:
    QRVWhitelist(Mapping systemContainerMapping, Mapping systemGroupContainerMapping);

    const Mapping& systemWhitelist() const { return systemWhitelist_; }
    const Mapping& systemGroupWhitelist() const { return systemGroupWhitelist_; }

    std::optional<std::string> wellknownSystemContainerForId(const std::string& identifier) const;
    std::optional<std::string>
    wellknownSystemGroupContainerForId(const std::string& identifier) const;
    bool systemContainerIdIsWellknown(const std::string& identifier) const;
    bool systemGroupContainerIdIsWellknown(const std::string& identifier) const;
    std::vector<std::string> wellknownSystemContainers() const;
    std::vector<std::string> wellknownSystemGroupContainers() const;

    // Class 12 asks the system map, class 13 the group map; every other class: false / none.
    bool containerIdIsWellknown(const std::string& identifier,
                                QRVContainerContentClass containerClass) const;
    std::optional<std::string>
    wellknownContainerForId(const std::string& identifier,
                            QRVContainerContentClass containerClass) const;

    // The built-in maps.
    static Mapping builtInSystemContainerMapping();
    static Mapping builtInSystemGroupContainerMapping(bool internalBuild);

private:
    Mapping systemWhitelist_;
    Mapping systemGroupWhitelist_;
};

} // namespace crated
