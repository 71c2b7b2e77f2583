// Bytes as examples/run shows them, so that the page and a terminal show a
// run alike: each byte as `cat -A` shows it (LF as $ and a new line, TAB as
// ^I, CR as ^M, byte 26 as ^Z, any other control byte as ^ and a letter, 127
// as ^?, a byte above 127 as M- and the byte 128 below it) and, in a file,
// each blank as '␠', so that a '.' is always the file's own.

// One byte as cat -A shows it.
function catByte(byte) {
  if (byte === 10) return '$\n';
  if (byte === 9) return '^I';
  let shown = '';
  if (byte >= 128) {
    shown = 'M-';
    byte -= 128;
  }
  if (byte < 32) return `${shown}^${String.fromCharCode(byte + 64)}`;
  if (byte === 127) return `${shown}^?`;
  return shown + String.fromCharCode(byte);
}

// The bytes as cat -A shows them.
export function catShown(bytes) {
  let text = '';
  for (const byte of bytes) text += catByte(byte);
  return text;
}

// A file's bytes as examples/run shows them: blanks as '␠', and a note when
// the last byte is no line end. With a limit, a longer file shows that many
// bytes and says how many more it holds.
export function fileShown(bytes, limit = Infinity) {
  const shown = bytes.length > limit ? bytes.subarray(0, limit) : bytes;
  let text = catShown(shown).replaceAll(' ', '\u2420');
  if (shown.length < bytes.length) text += `\n(${bytes.length - shown.length} more bytes not shown)\n`;
  else if (bytes.length > 0 && bytes[bytes.length - 1] !== 10) text += '\n(no line end after the last byte)\n';
  return text;
}

// What examples/run prints of a run: its exit status, what it printed, and
// every file of the folder after it, in the order of their names, each
// within the limit.
export function runShown({ status, stdout, files }, limit = Infinity) {
  let text = `exit status: ${status}\n`;
  if (stdout.length > 0) text += `standard output:\n${catShown(stdout)}`;
  for (const name of Object.keys(files).sort())
    text += `${name} (${files[name].length} bytes):\n${fileShown(files[name], limit)}`;
  return text;
}
