#include "file_buffer.h"
#include "lines.h"

namespace taskio {

void writeText(std::int32_t width, TaskFile& file, const ShortText& text) {
    if (!detail::writable(file)) return;
    if (width > text.length) detail::putRepeated(file, ' ', static_cast<std::uint32_t>(width - text.length));
    if (pendingIoError == 0) detail::putBytes(file, text.bytes, text.length);
    detail::endWrite(file);
}

void writeLineEnd(TaskFile& file) {
    if (!detail::writable(file)) return;
    detail::putBytes(file, file.lineEnd, sizeof file.lineEnd);
    detail::endWrite(file);
}

}  // namespace taskio
