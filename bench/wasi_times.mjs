// node bench/wasi_times.mjs MODULE FOLDER ROUNDS
//
// Compiles, instantiates and runs the module in the folder ROUNDS times in
// this one node process, through the WASI host the runner uses, and prints
// the times of each step in milliseconds and the module's memory after each
// run (a module's memory only grows: that is its peak), with the part of it
// that holds data (the 4 KiB pages with a byte that is not 0; the rest the
// system never had to give it), as one JSON object.
// The folder's outputs are emptied before every run.
import fs from 'node:fs';
import path from 'node:path';
import { NodeFolder } from '../taskio/platform/wasi/host/node_folder.mjs';
import { Preview1, ProcExit } from '../taskio/platform/wasi/host/preview1.mjs';

const [modulePath, folder, rounds] = process.argv.slice(2);
const bytes = fs.readFileSync(modulePath);
const times = { compile: [], instantiate: [], run: [], memory: [], used: [], status: [] };

// The bytes of the 4 KiB pages that hold a byte other than 0.
function usedBytes(buffer) {
  const words = new BigUint64Array(buffer);
  let used = 0;
  for (let page = 0; page < words.length; page += 512) {
    for (let i = page; i < page + 512 && i < words.length; ++i) {
      if (words[i] !== 0n) {
        used += 4096;
        break;
      }
    }
  }
  return used;
}
for (let round = 0; round < Number(rounds); ++round) {
  for (const output of ['pobeda.out', 'schools.out']) fs.rmSync(path.join(folder, output), { force: true });
  let start = performance.now();
  const module = new WebAssembly.Module(bytes);
  times.compile.push(performance.now() - start);
  const wasi = new Preview1({ bytes, args: [path.basename(modulePath)], folder: new NodeFolder(folder) });
  start = performance.now();
  const instance = new WebAssembly.Instance(module, wasi.imports(module));
  times.instantiate.push(performance.now() - start);
  wasi.bind(instance);
  start = performance.now();
  let status = 0;
  try {
    instance.exports._start();
  } catch (error) {
    if (!(error instanceof ProcExit)) throw error;
    status = error.status;
  }
  times.run.push(performance.now() - start);
  wasi.closeAll();
  times.memory.push(instance.exports.memory.buffer.byteLength);
  times.used.push(usedBytes(instance.exports.memory.buffer));
  times.status.push(status);
}
console.log(JSON.stringify(times));
