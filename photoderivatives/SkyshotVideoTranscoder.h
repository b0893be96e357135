#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotRequestOptions.h"
#include "photoderivatives/SkyshotVideoReply.h"
#include "platform/foundation/JXProgress.h"
#include "platform/media/MVAsset.h"
#include "platform/media/MVAssetExportSession.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace stillforge {

// Transcodes of a video through an export session: with the client's adjustments and a
// preset, or a pass-through copy. The returned progress (one unit) has the session's monitor
// as its child, so cancelling it cancels the export.
class SkyshotVideoTranscoder {
public:
    static constexpr std::chrono::duration<double> kUpdateInterval{0.5};

    explicit SkyshotVideoTranscoder(std::shared_ptr<const SkyshotAllowedRoots> roots)
        : roots_(std::move(roots)) {}

    std::shared_ptr<platform::JXProgress> transcode(const std::string& inputURL,
                                                    const platform::Dictionary& adjustments,
                                                    const std::string& destinationURL,
                                                    const SkyshotRequestOptions& options,
                                                    SkyshotVideoReply reply) const;

    // The signature options as the session's metadata, replacing the asset's items of their
    // types; the session keeps its own when no option is given.
    static void applyCommonMetadataFromInputAsset(const platform::media::MVAsset& asset,
                                                  const SkyshotRequestOptions& options,
                                                  platform::media::MVAssetExportSession& session);
    // What a finished export answers: only a completed one succeeds.
    static std::optional<platform::Error>
    errorForFinishedExport(platform::media::MVAssetExportSessionStatus status,
                           const std::optional<platform::Error>& sessionError);

private:
    std::optional<platform::Error>
    startWithAdjustments(const std::shared_ptr<platform::media::MVAsset>& asset,
                         const platform::Dictionary& adjustments, const std::string& destinationURL,
                         const SkyshotRequestOptions& options,
                         const std::shared_ptr<platform::JXProgress>& parent,
                         SkyshotVideoReply& reply) const;
    std::optional<platform::Error> prepareAndStartExportSession(
        const std::shared_ptr<platform::media::MVAssetExportSession>& session,
        const platform::media::MVAsset& inputAsset, const std::string& destinationURL,
        const SkyshotRequestOptions& options, const std::shared_ptr<platform::JXProgress>& parent,
        SkyshotVideoReply& reply) const;

    std::shared_ptr<const SkyshotAllowedRoots> roots_;
};

} // namespace stillforge
