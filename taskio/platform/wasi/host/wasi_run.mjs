// The node runner behind cmake/wasi-run:
//
//   node wasi_run.mjs [--sigint=ignored] [--interrupted-at-start] [--in FOLDER]... MODULE [ARGUMENT...]
//
// runs the module once in each folder (the current one when none is given),
// as a native program runs there: the folder preopened, standard output and
// exit status passed through, nothing else printed. A trap ends the run with
// its report (outcome.mjs); so does Ctrl-C, at once, since the module runs on
// a worker thread and the main thread, free to see the signal, ends the
// process: 217, the point of the interruption unknown (00000000), the main
// routine's return point as in every report. With --sigint=ignored, which the shell script passes when
// its caller left SIGINT ignored, a SIGINT is ignored as the caller asked;
// with --interrupted-at-start, which it passes when a SIGINT or a fault
// signal was pending as it started, the run ends as by Ctrl-C once the
// module has started, as a native program's does once its handler is in
// place.
// The exit status is that of the first run that does not end with 0, or 0.
//
// WASI has no lock call, so a module holds none of its task files: the
// runner keeps one run to a folder instead. It holds each folder for as long
// as it lives, by a name that only one process can hold at a time and that
// goes with the process however it ends; a second runner for a folder waits
// until the first has ended.
//
// TASKIO_WASI_CALL_LOG=PATH appends a line for each read, write and other
// file call of the module to PATH, in strace's form, for the tests.
import fs from 'node:fs';
import net from 'node:net';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { NodeFolder } from './node_folder.mjs';
import { reportLines } from './outcome.mjs';
import { runModule } from './run_module.mjs';

// Writes the report to standard output as the module would: a line at a
// time to a terminal, all at once to anything else. Failures are ignored.
function writeReport(code, failureAddress, frameAddress) {
  const lines = reportLines(code, failureAddress, frameAddress);
  let terminal = false;
  try {
    terminal = fs.fstatSync(1).isCharacterDevice();
  } catch {
    // written as to a file
  }
  const blocks = terminal ? lines : [Buffer.concat(lines)];
  for (const block of blocks) {
    try {
      fs.writeSync(1, block);
    } catch {
      return;
    }
  }
}

function fail(message) {
  fs.writeSync(2, `wasi-run: ${message}\n`);
  process.exit(126);
}

// Holds the folder until this process ends: a socket bound to an abstract
// name (Linux's) made of the folder's device and inode. Where the system has
// no abstract names, nothing is held.
async function holdFolder(folder) {
  const { dev, ino } = fs.statSync(folder);
  const name = `\0taskio-wasi-run:${dev}:${ino}`;
  for (;;) {
    const holder = net.createServer();
    const outcome = await new Promise((resolve) => {
      holder.once('error', (error) => resolve(error.code));
      holder.listen({ path: name }, () => resolve('held'));
    });
    if (outcome === 'held') {
      holder.unref();
      return;
    }
    if (outcome !== 'EADDRINUSE') return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// What the two threads tell each other at once: the main thread that Ctrl-C
// came (from then on the module makes no call, and what a call under way
// brought back is dropped), the worker that the module has begun writing to
// standard output, which only its report does: a report under way is
// finished, and a Ctrl-C then ends the run with the module's own code.
const shared = isMainThread ? new Int32Array(new SharedArrayBuffer(8)) : new Int32Array(workerData.shared);
const stopped = 0;
const reporting = 1;

function runOnWorker() {
  const { modulePath, args, folders, logPath, interruptedAtStart } = workerData;
  const bytes = fs.readFileSync(modulePath);
  const module = new WebAssembly.Module(bytes);
  const logFd = logPath ? fs.openSync(logPath, 'a') : null;
  const log = logFd === null ? null : (line) => fs.writeSync(logFd, line + '\n');
  let status = 0;
  let started = false;
  for (const path of folders) {
    const folder = new NodeFolder(path);
    const write = folder.write.bind(folder);
    folder.write = (handle, data) => {
      if (handle.fd === 1) Atomics.store(shared, reporting, 1);
      return write(handle, data);
    };
    const outcome = runModule({
      module,
      bytes,
      args,
      folder,
      log,
      mainReturn: (address) => {
        started = true;
        parentPort.postMessage({ mainReturn: address });
      },
      interrupted: () => Atomics.load(shared, stopped) !== 0 || (interruptedAtStart && started),
    });
    if (outcome.interrupted) {
      parentPort.postMessage({ interrupted: true });
      return;
    }
    if (outcome.trap) writeReport(outcome.trap.code, outcome.trap.address, outcome.mainReturn);
    if (status === 0) status = outcome.status;
  }
  parentPort.postMessage({ status });
}

async function runOnMainThread() {
  const words = process.argv.slice(2);
  let sigintIgnored = false;
  let interruptedAtStart = false;
  const folders = [];
  while (words.length > 0 && words[0].startsWith('--')) {
    const option = words.shift();
    if (option === '--sigint=ignored') sigintIgnored = true;
    else if (option === '--sigint=handled') sigintIgnored = false;
    else if (option === '--interrupted-at-start') interruptedAtStart = true;
    else if (option === '--in' && words.length > 0) folders.push(words.shift());
    else if (option === '--') break;
    else fail(`unknown option ${option}`);
  }
  if (words.length === 0) fail('usage: wasi-run [--in FOLDER]... MODULE [ARGUMENT...]');
  const [modulePath, ...rest] = words;
  try {
    fs.accessSync(modulePath, fs.constants.R_OK);
  } catch (error) {
    fail(`cannot read ${modulePath}: ${error.message}`);
  }
  const name = modulePath.split('/').pop();
  if (folders.length === 0) folders.push('.');
  let mainReturn = 0;
  let ending = false;
  // The report of Ctrl-C, at once: the worker may be waiting inside a read
  // that nothing ends, and the process's exit ends it.
  const interrupt = () => {
    if (ending || Atomics.load(shared, reporting) !== 0) return;
    ending = true;
    Atomics.store(shared, stopped, 1);
    writeReport(217, 0, mainReturn);
    process.exit(217);
  };
  process.on('SIGINT', () => {
    if (!sigintIgnored) interrupt();
  });
  // In one order for every runner, so that two never wait for each other.
  const held = folders.map((folder) => {
    try {
      return { folder, key: fs.statSync(folder) };
    } catch (error) {
      return fail(`cannot run in ${folder}: ${error.message}`);
    }
  });
  held.sort((a, b) => a.key.dev - b.key.dev || a.key.ino - b.key.ino);
  for (const { folder } of held) await holdFolder(folder);
  if (ending) return;
  const worker = new Worker(new URL(import.meta.url), {
    workerData: {
      modulePath,
      args: [name, ...rest],
      folders,
      logPath: process.env.TASKIO_WASI_CALL_LOG || null,
      interruptedAtStart,
      shared: shared.buffer,
    },
    stdout: true,
    stderr: true,
  });
  worker.on('message', (message) => {
    if ('mainReturn' in message) mainReturn = message.mainReturn;
    if ('interrupted' in message) interrupt();
    if ('status' in message) {
      ending = true;
      process.exit(message.status);
    }
  });
  worker.on('error', (error) => fail(error?.stack ?? String(error)));
  worker.on('exit', () => {
    if (!ending) fail('the module ended without a status');
  });
}

if (isMainThread) await runOnMainThread();
else runOnWorker();
