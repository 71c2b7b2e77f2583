// The probe's POSIX operations:
//
//   sigint   the run interrupts itself with SIGINT, as Ctrl-C does
#include <signal.h>

#include <cstring>

#include "platform_operations.h"

bool runPlatformOperation(const char* op) {
    if (!std::strcmp(op, "sigint")) {
        raise(SIGINT);
        return true;
    }
    return false;
}
