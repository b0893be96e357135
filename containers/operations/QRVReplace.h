#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace crated {

class QRVClientConnection;

// Keys of a replace file.
inline constexpr const char* kQRVReplaceOperationOldURLKey = "QRVReplaceOperationOldURL";
inline constexpr const char* kQRVReplaceOperationNewURLKey = "QRVReplaceOperationNewURL";
inline constexpr const char* kQRVReplaceOperationStagingURLKey = "QRVReplaceOperationStagingURL";
inline constexpr const char* kQRVReplaceOperationDestURLKey = "QRVReplaceOperationDestURL";

// The four directories a replace file names, as directory URLs.
struct QRVReplaceInfo {
    FileURL oldURL;
    FileURL newURL;
    FileURL stagingURL;
    FileURL destURL;
};

// Puts one container in the place of another in a step that survives the daemon's end: a
// replace file in the replace directory names the directories involved until the replace is
// done, and the start-up recovery rolls the old container back by the disk state it finds.
class QRVReplace {
public:
    // replaceContainer:withContainer:userIdOld:userIdNew:identifierOld:identifierNew:
    // containerClassOld:containerClassNew:preserveOldUUID:startDeletionThread:withError:
    // oldUuid is null for a promotion (no old container). *error is written only on failure.
    static void replaceContainer(QRVClientConnection& client, const platform::Value& oldUuid,
                                 const platform::Value& newUuid, uint32_t userIdOld,
                                 uint32_t userIdNew, const std::string& identifierOld,
                                 const std::string& identifierNew,
                                 QRVContainerContentClass containerClassOld,
                                 QRVContainerContentClass containerClassNew, bool preserveOldUUID,
                                 bool startDeletionThread, uint64_t* error);

    // _writeToDiskReplaceAt:old:withNew:usingStaging:toDestination:error: 33 or 34.
    static bool _writeToDiskReplaceAt(const FileURL& replaceFile, const FileURL& oldURL,
                                      const FileURL& newURL, const FileURL& stagingURL,
                                      const FileURL& destURL, platform::Error* error);
    // _readAndValidateReplaceFileAtUrl:error: 35 for anything but four path strings.
    static std::optional<QRVReplaceInfo> _readAndValidateReplaceFileAtUrl(const FileURL& url,
                                                                          platform::Error* error);
    // _recoverFromReplaceOperationsWithError: false only when a roll-back move or the disposal
    // of a replace file failed.
    static bool _recoverFromReplaceOperationsWithError(QRVClientConnection& client,
                                                       platform::Error* error);

    // Tests: called after each step of a replace with an old container, 9 to 15 as numbered,
    // 16 once staging is on death row and 17 once the replace file is, to stop it there.
    using StepObserver = std::function<void(int step)>;
    static void setStepObserverForTesting(StepObserver observer);
};

} // namespace crated
