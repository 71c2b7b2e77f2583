// The traced ReadFile and WriteFile of the Win32 table.
#include "layer_calls.h"

#include <windows.h>

#include "platform/win32/system_calls.h"

using taskio::platform::win32::systemCalls;

namespace layer_calls {

namespace {

// The swapped-in functions are plain function pointers without an object, so they find their
// Traced here. Only one may live at a time.
Traced* current = nullptr;
taskio::platform::win32::SystemCalls saved;

BOOL WINAPI tracedReadFile(HANDLE file, LPVOID into, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    current->readSizes.push_back(size);
    return saved.readFile(file, into, size, got, overlapped);
}

BOOL WINAPI tracedWriteFile(HANDLE file, LPCVOID from, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    current->writeSizes.push_back(size);
    // The size was recorded first, so the count is 1-based and a failWrite of 0 matches no call.
    if (static_cast<int>(current->writeSizes.size()) != current->failWrite)
        return saved.writeFile(file, from, size, written, overlapped);
    // The real call succeeds with half the bytes; only the written count shows the loss.
    if (current->fault == WriteFault::shortWrite) return saved.writeFile(file, from, size / 2, written, overlapped);
    *written = 0;
    SetLastError(current->fault == WriteFault::diskFull ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    return FALSE;
}

}  // namespace

Traced::Traced() {
    // Must come before the swap, or the traced functions would forward to themselves.
    saved = systemCalls;
    current = this;
    systemCalls.readFile = tracedReadFile;
    systemCalls.writeFile = tracedWriteFile;
}

Traced::~Traced() {
    systemCalls = saved;
    current = nullptr;
}

}  // namespace layer_calls
