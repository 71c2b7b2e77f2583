#include "threads.h"

#include <windows.h>

#include "system_calls.h"

namespace taskio::platform::win32 {

namespace {

bool awaitOthers = false;

// Time enough for a starting thread on a loaded machine; a Ctrl-C's thread
// that finds the run ending returns at once.
constexpr DWORD longestWait = 250;

// Whether the calling thread is the process's last; false where it cannot
// be told.
bool isLastThread() {
    BOOL last = FALSE;
    return systemCalls.isLastThread(&last) && last;
}

// Whether the system is wine, which says its version through ntdll.
bool isWine() { return ntdllFunction("wine_get_version") != nullptr; }

}  // namespace

// wine makes a Ctrl-C's thread at once, even before the image has loaded,
// when the loader's lock keeps it from running: the main thread is not alone
// then, yet that thread is to end before the process does.
void noteWhetherTheEndAwaitsOthers() { awaitOthers = isLastThread() || isWine(); }

void awaitBeingTheLastThread() {
    if (!awaitOthers) return;
    const DWORD start = GetTickCount();
    LONGLONG quickest = 0;
    for (;;) {
        LARGE_INTEGER before, after;
        BOOL last = FALSE;
        QueryPerformanceCounter(&before);
        const BOOL told = systemCalls.isLastThread(&last);
        QueryPerformanceCounter(&after);
        if (!told || GetTickCount() - start >= longestWait) return;
        // wine starts a Ctrl-C's thread in a signal handler on the thread
        // the signal meets, which is this one as the check returns: a check
        // that took far longer than the quickest may be out of date.
        const LONGLONG took = after.QuadPart - before.QuadPart;
        if (last && quickest != 0 && took <= 2 * quickest) return;
        if (quickest == 0 || took < quickest) quickest = took;
        if (!last) Sleep(1);
    }
}

}  // namespace taskio::platform::win32
