#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

namespace connectivity {

// The queue all of tetherd's state lives on: the main queue, unless tetherd's main gave it a
// serial queue of its own first. The main queue's blocks wait for the main thread to wake;
// a serial queue over the global queue runs a message on the tube thread that read it when
// the queue is idle, so the app's request, the send's result and the phone's answer each
// spare a thread hand-off.
std::shared_ptr<platform::dispatch::Queue> tqdQueue();
// Before anything is made on tqdQueue(); once.
void tqdUseOwnQueue();

} // namespace connectivity
