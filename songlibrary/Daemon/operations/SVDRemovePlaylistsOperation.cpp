/*
 * Clears one source's identity column on playlist containers, or deletes the containers, through
 * the connection handed to run(). verifyAttributes() has to pass before run(), which reads the
 * source without a test and turns the id array into a list. That list goes to removeSource(),
 * where an empty one stands for the whole container table. A source other than 0 leads on to
 * removeSourcelessRemoteContainers(), but only once the clearing update has worked. The bool that
 * comes back is passed to finishWith(), while the database's error texts go to the log alone.
 */
#include "songlibrary/Daemon/operations/SVDRemovePlaylistsOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3AnyCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseStatementRenderer.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3EntityQuery.h"
#include "platform/medialib/SV3TrackRules.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

#include <chrono>
#include <cstdio>

namespace songvaultd {

using platform::Error;
namespace medialib = platform::medialib;
using Renderer = medialib::SV3DatabaseStatementRenderer;

namespace {

const platform::log::Logger& playlistsLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryWriter);
}

// Gives one value per id, in the same order, to fill a statement rendered for ids.size() values.
// The size given to the renderer and this list must therefore come from the same vector.
medialib::SV3DatabaseConnection::Parameters parametersOf(const std::vector<int64_t>& ids) {
    medialib::SV3DatabaseConnection::Parameters parameters;
    for (int64_t id : ids)
        parameters.push_back(platform::Value(id));
    return parameters;
}

// Used for log text only; the SQL binds its ids instead. The ids 4 and 9 give "(4, 9)", and an
// empty list gives "()".
std::string listText(const std::vector<int64_t>& ids) {
    std::string text = "(";
    for (size_t i = 0; i < ids.size(); ++i)
        text += (i ? ", " : "") + std::to_string(ids[i]);
    return text + ")";
}

} // namespace

bool SVDRemovePlaylistsOperation::verifyAttributes(Error* error) {
    if (!SVDDatabaseOperation::verifyAttributes(error))
        return false;
    // Tests presence and type, not the value, so a source of 0 passes as well.
    if (platform::get<int64_t>(*attributes(), medialib::SVDatabaseOperationAttributeTrackSourceKey))
        return true;
    const Error missing = writerErrorWithCode(SVWriterErrorMissingAttributes,
                                              "SVDRemovePlaylistsOperation requires a track "
                                              "source attribute");
    playlistsLog().error("[SVDRemovePlaylistsOperation] Remove playlists assertion error: "
                         "%{public}@",
                         missing);
    platform::setError(error, missing);
    return false;
}

void SVDRemovePlaylistsOperation::run(medialib::SV3DatabaseConnection& connection) {
    // Dereferenced without a test, which works only because verifyAttributes() refuses attributes
    // that have no integer source.
    const int source = int(*platform::get<int64_t>(
        *attributes(), medialib::SVDatabaseOperationAttributeTrackSourceKey));
    // Stays empty when the array is absent or empty, and removeSource() then works on every
    // container.
    std::vector<int64_t> containers;
    if (const auto* ids = platform::get<platform::Array>(
            *attributes(), medialib::SVDatabaseOperationAttributePersistentIDsArrayKey))
        for (const auto& id : *ids)
            if (id.isInteger())
                containers.push_back(id.asInt());
    playlistsLog().notice("[SVDRemovePlaylistsOperation] Beginning remove playlists operation "
                          "with source %d (%lu specified playlists)",
                          source, (unsigned long)containers.size());
    const auto started = platform::Clock::now();
    const bool ok = removeSource(source, containers, connection);
    // A run of 0.25 seconds is logged as 0.250. Given the buffer's size, snprintf cuts longer text
    // short instead of writing past the end.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f",
                  std::chrono::duration<double>(platform::Clock::now() - started).count());
    playlistsLog().notice("[SVDRemovePlaylistsOperation] Remove playlists operation success=%d "
                          "in %{public}@ seconds",
                          int(ok), std::string(seconds));
    finishWith(ok, std::nullopt);
}

bool SVDRemovePlaylistsOperation::removeSource(int source, const std::vector<int64_t>& containers,
                                               medialib::SV3DatabaseConnection& connection) {
    const bool all = containers.empty();
    Error error;
    // Source 0 is settled in this branch: the rows themselves go, and neither the column lookup
    // nor the sweep for sourceless containers is reached.
    if (source == 0) {
        if (all)
            playlistsLog().notice("[SVDRemovePlaylistsOperation] Removing all containers from "
                                  "library at path %{public}@",
                                  library()->databasePath());
        const bool ok =
            all ? connection.executeUpdate("DELETE FROM container", {}, &error)
                : connection.executeUpdate(
                      Renderer::statementWithPrefix("DELETE FROM container WHERE container_pid",
                                                    containers.size()),
                      parametersOf(containers), &error);
        if (!ok)
            playlistsLog().error(all ? "[SVDRemovePlaylistsOperation] failed to remove all "
                                       "containers. err=%{public}@"
                                     : "[SVDRemovePlaylistsOperation] failed to remove "
                                       "containers. err=%{public}@",
                                 error);
        return ok;
    }
    // The rules give a column of the container table, never a caller's text.
    const std::string column = medialib::SV3NonQualifiedColumnNameFromProperty(
        medialib::SV3ContainerRulesRemovalSourceIdentityPropertyForSource(source));
    // A source for which the rules name no column cannot be removed. Going on would build the text
    // "UPDATE container set =0".
    if (column.empty())
        return false;
    if (all)
        playlistsLog().notice("[SVDRemovePlaylistsOperation] Removing source property %{public}@ "
                              "from all containers in library at path %{public}@",
                              column, library()->databasePath());
    else
        playlistsLog().notice("[SVDRemovePlaylistsOperation] Removing source property %{public}@ "
                              "from container pids %{public}@",
                              column, listText(containers));
    // A column name cannot be bound as a parameter, so it is joined into the text. The value 0
    // matters, because the sweep that follows reads it as having no identity.
    const std::string clear = "UPDATE container set " + column + "=0";
    const bool ok =
        all ? connection.executeUpdate(clear, {}, &error)
            : connection.executeUpdate(
                  Renderer::statementWithPrefix(clear + " WHERE container_pid", containers.size()),
                  parametersOf(containers), &error);
    // The sweep is not run after a failed update, so no container is deleted on the strength of a
    // half-done removal.
    if (!ok) {
        playlistsLog().error("[SVDRemovePlaylistsOperation] failed to remove source %{public}@ "
                             "from containers. err=%{public}@",
                             column, error);
        return false;
    }
    // Has to follow the update, because clearing the column may take away a container's last
    // identity. The sweep's result becomes the result of the removal.
    return removeSourcelessRemoteContainers(connection);
}

// Searches the whole library and not just the containers whose source was cleared, so a container
// that had lost its identities earlier goes as well.
bool SVDRemovePlaylistsOperation::removeSourcelessRemoteContainers(
    medialib::SV3DatabaseConnection& connection) {
    using Compare = medialib::SV3ComparisonPredicate;
    // The terms must all hold together. A remote container with sync id 12 stays although its
    // cloud ids are gone, and one not marked as remote stays even with every id at 0.
    auto query = medialib::SV3Container::unrestrictedAllItemsQueryWithlibrary(
        library(),
        medialib::SV3AllCompoundPredicate::predicateMatchingPredicates({
            Compare::predicateWithPropertyEqualToInt64(medialib::SV3ContainerPropertyIsSourceRemote,
                                                       1),
            Compare::predicateWithPropertyEqualToInt64(medialib::SV3ContainerPropertySyncId, 0),
            // A text column: no identity reads as 0 or as empty.
            medialib::SV3AnyCompoundPredicate::predicateMatchingPredicates(
                {Compare::predicateWithPropertyEqualToInt64(
                     medialib::SV3ContainerPropertyCloudGlobalID, 0),
                 Compare::predicateWithPropertyEqualToValue(
                     medialib::SV3ContainerPropertyCloudGlobalID, platform::Value(std::string()))}),
            Compare::predicateWithPropertyEqualToInt64(medialib::SV3ContainerPropertyStoreCloudID,
                                                       0),
        }));
    // The ids are gathered first and deleted by a separate statement, so the table does not change
    // while the query is still walking it.
    std::vector<int64_t> sourceless;
    query.enumeratePersistentIDsAndProperties(
        {}, connection,
        [&](int64_t id, const std::vector<platform::Value>&, bool*) { sourceless.push_back(id); });
    playlistsLog().notice("[SVDRemovePlaylistsOperation] removing %lu containers that no longer "
                          "have a remote source. container_pids=%{public}@",
                          (unsigned long)sourceless.size(), listText(sourceless));
    Error error;
    const bool ok = connection.executeUpdate(
        Renderer::statementWithPrefix("DELETE FROM container WHERE container_pid",
                                      sourceless.size()),
        parametersOf(sourceless), &error);
    if (!ok)
        playlistsLog().error("[SVDRemovePlaylistsOperation] failed to remove sourceless "
                             "containers. err=%{public}@",
                             error);
    return ok;
}

} // namespace songvaultd
