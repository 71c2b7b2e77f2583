// The threads that the system starts in the process beside the main thread,
// a Ctrl-C's above all. The main thread ends the process only once it is the
// last: under wine a thread that is still starting, or on its way out, when
// its process ends takes the process down with a fault of its own.
#pragma once

namespace taskio::platform::win32 {

// Notes, as the image loads, whether the end of the run is to wait for the
// process's other threads: where the main thread is then the process's only
// thread, and wherever the system is wine, whose thread for a Ctrl-C that
// comes before the image has loaded is there already. Called once, on the
// main thread.
void noteWhetherTheEndAwaitsOthers();

// On the main thread, at the end of the run: waits until it is the process's
// last thread, for a quarter of a second at most, where the note says so.
// Windows keeps threads of its own in some processes, which do not end with
// the run, and ends a process's threads safely: there, and where the system
// cannot tell, it does not wait.
void awaitBeingTheLastThread();

}  // namespace taskio::platform::win32
