// Line input and text output on task files, and the ShortText operations.
#pragma once

#include "frame.h"
#include "texts.h"

namespace taskio {

// The bytes from the input position up to, not including, the next CR, LF or
// byte 26, at most 255 of them; the line end is not consumed. The empty text
// at and after the end of the input.
void readLine(TaskFile& file, ShortText& destination);

// Consumes the rest of the current line and its line end (LF, CR, or CR LF);
// never consumes a byte 26.
void skipLine(TaskFile& file);

// The text, right-aligned in the width; never cut.
void writeText(std::int32_t width, TaskFile& file, const ShortText& text);

// The line end CR LF.
void writeLineEnd(TaskFile& file);

}  // namespace taskio
