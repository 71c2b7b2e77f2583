#include "file_buffer.h"
#include "lines.h"

namespace taskio::detail {

void writeTextChecked(std::int32_t width, TaskFile& file, const ShortText& text) {
    if (!writable(file)) return;
    if (width > text.length) putRepeated(file, ' ', static_cast<std::uint32_t>(width - text.length));
    if (pendingIoError == 0) putBytes(file, text.bytes, text.length);
    endWrite(file);
}

void writeLineEndChecked(TaskFile& file) {
    if (!writable(file)) return;
    putBytes(file, file.lineEnd, sizeof file.lineEnd);
    endWrite(file);
}

}  // namespace taskio::detail
