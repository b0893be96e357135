#pragma once

#include "platform/health/RQFriend.h"
#include "platform/health/VTHealthStore.h"

#include <vector>

// Friends as the health store keeps them: one property list under the setting "RQFriends".
// A friend entry that does not read is skipped (logged); the others are kept.
std::vector<RQFriend> RQReadFriends(VTHealthStore& store);
bool RQWriteFriends(VTHealthStore& store, const std::vector<RQFriend>& friends);
