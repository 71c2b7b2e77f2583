// What ends a run in the host rather than in the module: a trap, which ends
// the instance before the module can say anything, and an interruption.
// Each becomes a run-time error whose report the host writes in the form the
// module writes its own (taskio/report.cpp): four lines, each ended by CR LF.
import { callSiteOffsets } from './module_code.mjs';

// How far above 0 the stack pointer may still stand when running out of
// stack traps: a function's frame is made below it before the pointer is
// stored back.
const stackReach = 64 * 1024;

// The run-time error of a trap, and the code-section offset of the
// instruction that trapped (0 when the trace names none). The module's
// stack lies below 1 MiB and grows down to 0 (taskio/platform/wasi/): a
// trap with its pointer near or below 0 ran out of it, as does the host's
// own call stack running out first (RangeError); a module that exports no
// stack pointer (undefined) cannot tell. Integer division by zero
// and INT_MIN / -1 trap with messages of their own.
export function trapOutcome(error, stackPointer, codeStart) {
  const [address = 0] = callSiteOffsets(error?.stack, codeStart);
  const message = String(error?.message);
  let code = 216;
  const outOfStack = stackPointer !== undefined && (stackPointer | 0) < stackReach;
  if (error instanceof RangeError || outOfStack) code = 202;
  else if (/divide by zero|remainder by zero/.test(message)) code = 200;
  else if (/divide result unrepresentable/.test(message)) code = 215;
  return { code, address: address >>> 0 };
}

// Whether the error is one of the module's traps, not a failure of the host.
export function isTrap(error) {
  return error instanceof WebAssembly.RuntimeError || error instanceof RangeError;
}

function hex(value) {
  return (value >>> 0).toString(16).toUpperCase().padStart(8, '0');
}

// The report's lines, each with its CR LF.
export function reportLines(code, failureAddress, frameAddress) {
  return [
    `Runtime error ${code} at $${hex(failureAddress)}\r\n`,
    `  $${hex(failureAddress)}\r\n`,
    `  $${hex(frameAddress)}\r\n`,
    '\r\n',
  ].map((line) => new TextEncoder().encode(line));
}
