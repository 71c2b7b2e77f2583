// The probe's operations that exist on one platform only, or are done there
// in a way of its own: one implementation file per platform.
#pragma once

// Runs the operation if this platform has it; false for any other name.
bool runPlatformOperation(const char* op);
