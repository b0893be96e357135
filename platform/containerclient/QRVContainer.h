#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

namespace platform::containerclient {

// A completion of the library: an error, or none on success.
using QRVCompletion = std::function<void(const std::optional<Error>& error)>;

// One container known to `crated`: its class, identifier, UUID and user, and where it lies.
// The class name is the one of the client library's container classes (`QRVAppContainer` for
// class 1 ...). Each call is one command to crated; a failure is an error of QRVErrorDomain
// carrying crated's code (21: no such container).
class QRVContainer : public std::enable_shared_from_this<QRVContainer> {
public:
    struct Record {
        uint64_t containerClass = 0;
        std::string identifier;
        Value uuid;
        uint64_t userId = 0;
        std::string path;
        bool temporary = false;
    };
    explicit QRVContainer(Record record) : record_(std::move(record)) {}

    // The class name for classes 1 to 8, else null.
    static const char* classNameForContentClass(uint64_t containerClass);
    static bool isBundleClass(uint64_t containerClass);
    static bool isDataClass(uint64_t containerClass);

    // The live container of the class for the identifier; none is made (21 when absent).
    static std::shared_ptr<QRVContainer> containerWithIdentifier(uint64_t containerClass,
                                                                 const std::string& identifier,
                                                                 Error* error);
    // The user's container of the class, made when asked; *existed tells whether it was there.
    static std::shared_ptr<QRVContainer>
    containerWithIdentifier(uint64_t containerClass, const std::string& identifier,
                            bool createIfNecessary, bool* existed, Error* error);
    // The container crated records under the class, user and UUID, read again.
    static std::shared_ptr<QRVContainer> containerWithUUID(uint64_t containerClass,
                                                           const std::string& identifier,
                                                           const Value& uuid, Error* error);

    const char* className() const { return classNameForContentClass(record_.containerClass); }
    bool isDataContainer() const { return isDataClass(record_.containerClass); }
    bool isTemporary() const { return record_.temporary; }
    fs::FileURL url() const;
    uint64_t containerClass() const { return record_.containerClass; }
    const std::string& identifier() const { return record_.identifier; }
    const Value& uuid() const { return record_.uuid; }
    uint64_t userId() const { return record_.userId; }

    // The metadata dictionary; none when crated cannot give it.
    std::optional<Dictionary> info() const;
    std::optional<Value> infoValueForKey(const std::string& key, Error* error) const;
    // No value removes the key.
    bool setInfoValue(const Value* value, const std::string& key, Error* error);
    bool recreateDefaultStructureWithError(Error* error);
    // Stages the container for deletion; the completion runs once, before this returns.
    void destroyContainerWithCompletion(const QRVCompletion& completion);
    // Data containers only: a fresh container takes this one's place, so it is empty after.
    bool wipeAllMyContainerContent(Error* error);
    uint64_t diskUsageWithError(Error* error) const;

    std::string description() const;
    // After a replace: this object names what crated now records under its UUID.
    void setRecord(Record record) { record_ = std::move(record); }
    const Record& record() const { return record_; }

private:
    Dictionary target(uint64_t command) const;

    Record record_;
};

// An error of QRVErrorDomain with crated's code.
Error QRVError(uint64_t code, const std::string& description = {});

} // namespace platform::containerclient
