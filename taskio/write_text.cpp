/*
 * Writes a padded text or a line end into a task file's buffer, once writable has accepted the
 * file for output.
 */
#include "file_buffer.h"
#include "lines.h"

namespace taskio::detail {

void writeTextChecked(std::int32_t width, TaskFile& file, const ShortText& text) {
    if (!writable(file)) return;
    putPadded(file, width > text.length ? static_cast<std::uint32_t>(width - text.length) : 0, text.bytes, text.length);
}

void writeLineEndChecked(TaskFile& file) {
    if (!writable(file)) return;
    putBytes(file, file.lineEnd, sizeof file.lineEnd);
    endWrite(file);
}

}  // namespace taskio::detail
