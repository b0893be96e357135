#include "migrator/KQUserDataDisposition.h"

#include "platform/dispatch/Queue.h"
#include "platform/migration/KQEnvironment.h"
#include "platform/migration/KQLog.h"

namespace carryover {

using platform::Dictionary;
using platform::Value;
using platform::migration::KQEnvironment;

namespace {

const std::shared_ptr<platform::dispatch::Queue>& dispositionQueue() {
    static auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::serial(kKQUserDataDispositionQueueName));
    return *queue;
}

bool flag(const Dictionary& d, const char* key) {
    const Value* v = platform::get<Value>(d, key);
    return v && v->isNumber() && v->asBool();
}

} // namespace

Dictionary
KQUserDataDisposition::dictionaryFromContext(const std::optional<Dictionary>& context,
                                             const std::optional<std::string>& buildVersion,
                                             const std::optional<std::string>& lastBuildVersion) {
    Dictionary d = context.value_or(Dictionary());
    d["SyntheticDidUpgrade"] =
        bool(buildVersion && lastBuildVersion &&
             !KQEnvironment::isBuildVersionEqualToBuildVersion(buildVersion, lastBuildVersion));
    if (buildVersion)
        d["buildVersion"] = *buildVersion;
    if (lastBuildVersion)
        d["previousBuildVersion"] = *lastBuildVersion;
    return d;
}

std::optional<Dictionary> KQUserDataDisposition::dictionaryWithBuildVersion(
    const std::optional<std::string>& buildVersion,
    const std::optional<std::string>& lastBuildVersion) {
    if (!buildVersion)
        return std::nullopt;
    std::optional<Dictionary> answer;
    dispositionQueue()->sync([&] {
        auto& environment = KQEnvironment::sharedInstance();
        Value stored = environment.userDataDispositionPref();
        if (stored.isDictionary()) {
            const std::string* build =
                platform::get<std::string>(stored.asDictionary(), "buildVersion");
            std::optional<std::string> storedBuild =
                build ? std::optional<std::string>(*build) : std::nullopt;
            if (KQEnvironment::isBuildVersionEqualToBuildVersion(storedBuild, buildVersion)) {
                answer = stored.asDictionary();
                return;
            }
            _KQLogFunc(7,
                       "Disposition dictionary with build version %@ is out of date relative to "
                       "current build version %@",
                       storedBuild ? Value(*storedBuild) : Value(), Value(*buildVersion));
        }
        Dictionary made =
            dictionaryFromContext(environment.context(), buildVersion, lastBuildVersion);
        _KQLogFunc(7, "Did create disposition dictionary from context %@",
                   environment.context() ? Value(*environment.context()) : Value());
        environment.setUserDataDispositionPref(made);
        answer = std::move(made);
    });
    return answer;
}

uint64_t KQUserDataDisposition::bitsOf(const std::optional<Dictionary>& disposition) {
    if (!disposition)
        return 1;
    bool upgrade = flag(*disposition, "SyntheticDidUpgrade");
    bool restore = flag(*disposition, "DidRestoreFromBackup");
    uint64_t bits = 0;
    if (!upgrade && !restore)
        bits |= 1;
    if (upgrade)
        bits |= 2;
    if (restore)
        bits |= 4;
    if (flag(*disposition, "DidMigrateBackupFromDifferentDevice"))
        bits |= 8;
    if (flag(*disposition, "DidRestoreFromCloudBackup"))
        bits |= 16;
    return bits;
}

} // namespace carryover
