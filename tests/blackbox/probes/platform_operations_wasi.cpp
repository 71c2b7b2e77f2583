// The probe's WASI operations: none. A module has no signals, so it cannot
// interrupt itself as Ctrl-C does; its Ctrl-C reaches the host.
#include "platform_operations.h"

bool runPlatformOperation(const char*) { return false; }
