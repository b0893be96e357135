#pragma once

namespace platform::extractor {

class FQExtractorDelegate {
public:
    virtual ~FQExtractorDelegate() = default;
    // The fraction of the stream extracted so far, from the extractor's worker thread while a
    // supply runs. It never falls.
    virtual void setExtractionProgress(double fraction) = 0;
};

} // namespace platform::extractor
