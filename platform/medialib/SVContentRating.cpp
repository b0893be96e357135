/*
 * Splits a rating's text at its bars and settles its rank, taking the number in the text when it
 * is usable and the label's table entry otherwise.
 */
#include "platform/medialib/SVContentRating.h"

#include <charconv>
#include <vector>

namespace platform::medialib {

namespace {

struct LabelRank {
    const char* label;
    int64_t rank;
};
constexpr LabelRank kRanks[] = {
    {"G", 100},     {"PG", 200},    {"PG-13", 300},     {"R", 400},     {"NC-17", 500},
    {"TV-Y", 100},  {"TV-Y7", 200}, {"TV-G", 300},      {"TV-PG", 400}, {"TV-14", 500},
    {"TV-MA", 600}, {"Clean", 100}, {"Explicit", 1000},
};
constexpr int64_t kHighestRank = 1000;

// Returns at least one field, even for empty text, so parts[0] exists. The views point into the
// given text.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        const size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos)
            return out;
        start = bar + 1;
    }
}

} // namespace

SVContentRating::SVContentRating(std::string_view representation) {
    const auto parts = fields(representation);
    system_ = parts[0];
    if (parts.size() > 1)
        label_ = parts[1];
    if (parts.size() > 2) {
        int64_t rank = -1;
        const auto text = parts[2];
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rank);
        // The whole field must be a number from 0 to 1000. "x|R|50" ranks 50, while "x|R|5000" and
        // "x|R|40a" fall through to the table and rank 400; an unknown label stays at 0.
        if (ec == std::errc() && end == text.data() + text.size() && rank >= 0 &&
            rank <= kHighestRank) {
            rank_ = rank;
            return;
        }
    }
    for (const auto& row : kRanks)
        if (label_ == row.label) {
            rank_ = row.rank;
            return;
        }
}

} // namespace platform::medialib
