#pragma once

#include "platform/tube/Listener.h"

#include <memory>

// Listens on a local service with `delegate` deciding on each connection; none when the
// service cannot be listened on, which is logged.
std::shared_ptr<platform::tube::Listener>
JAVStartListener(const char* service, std::shared_ptr<platform::tube::ListenerDelegate> delegate);
