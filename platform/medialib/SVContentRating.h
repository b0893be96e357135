#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::medialib {

// A content rating in its text form "system|label|rank|…", ranked from 0 (none) to 1000.
class SVContentRating {
public:
    explicit SVContentRating(std::string_view representation);
    static SVContentRating initWithStringRepresentation(std::string_view representation) {
        return SVContentRating(representation);
    }

    const std::string& system() const { return system_; }
    const std::string& label() const { return label_; }
    int64_t ratingRank() const { return rank_; }

private:
    std::string system_;
    std::string label_;
    int64_t rank_ = 0;
};

} // namespace platform::medialib
