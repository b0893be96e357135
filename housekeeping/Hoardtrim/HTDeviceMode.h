#pragma once

namespace hoardtrim {

// Whether the device runs several users, read once at start; single-user when it cannot be
// read (logged).
bool deviceIsMultiUser();

} // namespace hoardtrim
