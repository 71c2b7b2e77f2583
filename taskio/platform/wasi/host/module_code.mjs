// Where a module's code lies, and the code-section offsets of the wasm
// frames of a stack trace: the addresses a report names. llvm-addr2line
// maps such an offset to its source line.

// The file offset at which the contents of the module's Code section start.
export function codeSectionStart(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let at = 8; // the magic and the version
  const unsigned = () => {
    let value = 0;
    let shift = 0;
    let byte;
    do {
      byte = data[at++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80);
    return value;
  };
  while (at < data.length) {
    const id = data[at++];
    const size = unsigned();
    if (id === 10) return at;
    at += size;
  }
  throw new Error('the module has no code section');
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
