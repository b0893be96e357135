#pragma once

// Queues, groups, semaphores, once, sources, the main run loop and the clock.
#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DataOrSource.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Once.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/SignalSource.h"
#include "platform/dispatch/Signals.h"
#include "platform/dispatch/Source.h"
#include "platform/dispatch/Timer.h"
#include "platform/dispatch/TimerSource.h"
