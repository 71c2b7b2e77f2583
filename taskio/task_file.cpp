/*
 * Binds a TaskFile to a name, opens it for reading or writing through the platform layer, and
 * closes it. Failures are left as a code in the shared pendingIoError, and while that is non-zero
 * neither open goes ahead. bindFile comes first, since both opens refuse an unbound file;
 * closeFile keeps the name and binding, so the file can be opened again.
 */
#include <cstring>

#include "file_buffer.h"
#include "frame.h"
#include "lines.h"
#include "platform/platform.h"

namespace taskio {

namespace {

constexpr std::uint16_t fileNotBound = 102;

// The name as a NUL-terminated path for the operating system.
void pathOf(const TaskFile& file, char (&path)[ShortText::capacity + 1]) {
    std::memcpy(path, file.name.bytes, file.name.length);
    // The array has one byte more than the capacity, so a name of full length still fits.
    path[file.name.length] = '\0';
}

// An open file is closed first, as closeFile does, before it is opened again.
bool prepareOpen(TaskFile& file) {
    if (file.state != FileState::closed) closeFile(file);
    if (!file.bound) {
        pendingIoError = fileNotBound;
        return false;
    }
    // An error from an earlier operation also stops the open, after an open file has been closed.
    return pendingIoError == 0;
}

}  // namespace

// Every element is reset; the buffer's bytes are not, since no position
// covers them.
void bindFile(TaskFile& file, const ShortText& name) {
    copyText(file.name, name);
    file.state = FileState::closed;
    file.bound = true;
    file.device = false;
    file.atEnd = false;
    file.handle = 0;
    file.lineEnd[0] = '\r';
    file.lineEnd[1] = '\n';
    file.readPos = file.readEnd = 0;
    file.writePos = file.writeEnd = 0;
}

void openInput(TaskFile& file) {
    if (!prepareOpen(file)) return;
    char path[ShortText::capacity + 1];
    pathOf(file, path);
    std::uint16_t code = platform::openForReading(path, file.handle);
    if (code != 0) {
        pendingIoError = code;
        return;
    }
    // Set only on success: after a failed open the file stays closed, and closeFile gives 103.
    file.state = FileState::openForReading;
}

void openOutput(TaskFile& file) {
    if (!prepareOpen(file)) return;
    char path[ShortText::capacity + 1];
    pathOf(file, path);
    std::uint16_t code = platform::createForWriting(path, file.handle, file.device);
    if (code != 0) {
        pendingIoError = code;
        return;
    }
    file.state = FileState::openForWriting;
    file.writeEnd = file.device ? 0 : TaskFile::bufferSize;
}

void closeFile(TaskFile& file) {
    if (file.state == FileState::closed) {
        pendingIoError = 103;
        return;
    }
    // Buffered bytes are written while the handle is still open.
    if (file.state == FileState::openForWriting && file.writePos != 0) detail::flushBuffer(file);
    if (!file.device) platform::closeHandle(file.handle);
    file.state = FileState::closed;
    file.device = false;
    file.atEnd = false;
    file.readPos = file.readEnd = file.writePos = file.writeEnd = 0;
}

}  // namespace taskio
