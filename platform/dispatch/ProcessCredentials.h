#pragma once

// The identity of the dispatch layer's own threads. A thread takes the user and groups of
// the thread that starts it, and work may run as another user on a thread of its own (which
// keeps the process's user as its saved one); a worker that such a thread happened to start
// must still run later work as the process.
namespace platform::dispatch::detail {

// A thread in such a switch (its saved user id is not its effective one) takes the user,
// groups and supplementary groups of the process's main thread; any other thread is left as
// it is. Ends the process when the switch back fails. Called first by every dispatch thread.
void takeProcessCredentials();

// The calling thread is in no such switch: work of the process may run on it.
bool runsAsProcess();

} // namespace platform::dispatch::detail
