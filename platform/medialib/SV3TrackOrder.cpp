#include "platform/medialib/SV3TrackOrder.h"

#include <iterator>

namespace platform::medialib {

namespace {

struct OrderRow {
    int64_t sourceValue;
    uint32_t order;
};

// QTAP payloads number their sort types from 1 in the listing's column order.
constexpr OrderRow kQTAP[] = {
    {1, SV3TrackOrderManual},     {2, SV3TrackOrderTitle},       {3, SV3TrackOrderArtist},
    {4, SV3TrackOrderAlbum},      {5, SV3TrackOrderGenre},       {6, SV3TrackOrderComposer},
    {7, SV3TrackOrderDuration},   {8, SV3TrackOrderYear},        {9, SV3TrackOrderDateAdded},
    {10, SV3TrackOrderPlayCount}, {11, SV3TrackOrderLastPlayed}, {12, SV3TrackOrderRating},
    {13, SV3TrackOrderKind},
};

// The sync messages' sort type enumeration.
constexpr OrderRow kProtocol[] = {
    {0, SV3TrackOrderManual},     {1, SV3TrackOrderTitle},     {2, SV3TrackOrderAlbum},
    {3, SV3TrackOrderArtist},     {4, SV3TrackOrderGenre},     {5, SV3TrackOrderComposer},
    {6, SV3TrackOrderYear},       {7, SV3TrackOrderDateAdded}, {8, SV3TrackOrderPlayCount},
    {9, SV3TrackOrderLastPlayed}, {10, SV3TrackOrderRating},   {11, SV3TrackOrderDuration},
};

// The desktop library stores its orders as field numbers.
constexpr OrderRow kStored[] = {
    {1, SV3TrackOrderManual},     {2, SV3TrackOrderTitle},       {3, SV3TrackOrderAlbum},
    {4, SV3TrackOrderArtist},     {7, SV3TrackOrderGenre},       {8, SV3TrackOrderKind},
    {12, SV3TrackOrderComposer},  {13, SV3TrackOrderDuration},   {16, SV3TrackOrderYear},
    {22, SV3TrackOrderPlayCount}, {23, SV3TrackOrderLastPlayed}, {25, SV3TrackOrderRating},
    {26, SV3TrackOrderDateAdded},
};

template <size_t N> uint32_t lookup(const OrderRow (&rows)[N], int64_t value) {
    for (const auto& row : rows)
        if (row.sourceValue == value)
            return row.order;
    return SV3TrackOrderManual;
}

} // namespace

uint32_t TrackOrderForQTAPSortType(uint32_t sortType) {
    return lookup(kQTAP, sortType);
}

uint32_t TrackOrderForProtocolSortType(int32_t sortType) {
    return lookup(kProtocol, sortType);
}

uint32_t TrackOrderForStoredTrackOrder(uint32_t storedOrder) {
    return lookup(kStored, storedOrder);
}

} // namespace platform::medialib
