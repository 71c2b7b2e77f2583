// The threads that the system starts in the process beside the main thread,
// a Ctrl-C's above all. The main thread ends the process only once it is the
// last: under wine a thread that is still starting when its process ends
// takes the process down with a fault of its own.
#pragma once

namespace taskio::platform::win32 {

// Notes whether the main thread is the process's only thread as the image
// loads. Called once, on the main thread.
void noteWhetherAloneAtLoad();

// On the main thread, at the end of the run: waits until it is the process's
// last thread, for a quarter of a second at most, where it was alone as the
// image loaded. Some systems keep threads of their own in every process,
// which do not end with the run; there, and where the system cannot tell,
// it does not wait.
void awaitBeingTheLastThread();

}  // namespace taskio::platform::win32
