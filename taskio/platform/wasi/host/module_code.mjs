// Where a module's code lies, and the code-section offsets of the wasm
// frames of a stack trace: the addresses a report names. llvm-addr2line
// maps such an offset to its source line.

// The value of the LEB128 number at the offset, and the offset after it.
function unsignedAt(data, at) {
  let value = 0;
  let shift = 0;
  let byte;
  do {
    byte = data[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return { value, next: at };
}

// The file offset at which the contents of the module's Code section start.
export function codeSectionStart(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let at = 8; // the magic and the version
  while (at < data.length) {
    const id = data[at++];
    const { value: size, next } = unsignedAt(data, at);
    if (id === 10) return next;
    at = next + size;
  }
  throw new Error('the module has no code section');
}

// The return point of the call at the code-section offset: the offset of
// the instruction after it, as a native return address is. Anything but a
// call stays where it is.
export function returnPointOf(bytes, codeStart, offset) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const at = codeStart + offset;
  if (data[at] === 0x10) return unsignedAt(data, at + 1).next - codeStart; // call: the function's index
  if (data[at] === 0x11) return unsignedAt(data, unsignedAt(data, at + 1).next).next - codeStart; // type, table
  return offset;
}

// The code-section offsets of the wasm frames of a stack trace, innermost
// first. V8 names a frame "wasm-function[N]:0xOFFSET", the offset in the
// module file: of the instruction running in the innermost frame, of the
// call in each other.
export function callSiteOffsets(stack, codeStart) {
  const offsets = [];
  for (const match of String(stack).matchAll(/wasm-function\[\d+\]:0x([0-9a-fA-F]+)/g))
    offsets.push(parseInt(match[1], 16) - codeStart);
  return offsets;
}
