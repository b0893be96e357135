#pragma once

#include <cstdint>
#include <string>

namespace grantd {

// The sync still owed to the phone.
enum class PRVDSyncType : int32_t { None = 0, Reset = 1, Delta = 2 };

inline std::string syncTypeToString(PRVDSyncType type) {
    switch (type) {
    case PRVDSyncType::None:
        return "None";
    case PRVDSyncType::Reset:
        return "Reset";
    case PRVDSyncType::Delta:
        return "Delta";
    }
    return "<Unknown PRVDSyncType>";
}

} // namespace grantd
