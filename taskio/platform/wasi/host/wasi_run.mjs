// The node runner behind cmake/wasi-run:
//
//   node wasi_run.mjs [--sigint=ignored] [--in FOLDER]... MODULE [ARGUMENT...]
//
// runs the module once in each folder (the current one when none is given),
// as a native program runs there: the folder preopened, standard output and
// exit status passed through, nothing else printed. A trap ends the run with
// its report (outcome.mjs); so does Ctrl-C, at once, since the module runs on
// a worker thread that the main thread stops: 217, the point of the
// interruption unknown (00000000), the main routine's return point as in
// every report. With --sigint=ignored, which the shell script passes when
// its caller left SIGINT ignored, a SIGINT is ignored as the caller asked.
// The exit status is that of the first run that does not end with 0, or 0.
//
// TASKIO_WASI_CALL_LOG=PATH appends a line for each read, write and other
// file call of the module to PATH, in strace's form, for the tests.
import fs from 'node:fs';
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

function runOnWorker() {
  const { modulePath, args, folders, logPath } = workerData;
  const bytes = fs.readFileSync(modulePath);
  const module = new WebAssembly.Module(bytes);
  const logFd = logPath ? fs.openSync(logPath, 'a') : null;
  const log = logFd === null ? null : (line) => fs.writeSync(logFd, line + '\n');
  let status = 0;
  for (const folder of folders) {
    const outcome = runModule({
      module,
      bytes,
      args,
      folder: new NodeFolder(folder),
      log,
      mainReturn: (address) => parentPort.postMessage({ mainReturn: address }),
    });
    if (outcome.trap) writeReport(outcome.trap.code, outcome.trap.address, outcome.mainReturn);
    if (status === 0) status = outcome.status;
  }
  parentPort.postMessage({ status });
}

function runOnMainThread() {
  const words = process.argv.slice(2);
  let sigintIgnored = false;
  const folders = [];
  while (words.length > 0 && words[0].startsWith('--')) {
    const option = words.shift();
    if (option === '--sigint=ignored') sigintIgnored = true;
    else if (option === '--sigint=handled') sigintIgnored = false;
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
  const worker = new Worker(new URL(import.meta.url), {
    workerData: {
      modulePath,
      args: [name, ...rest],
      folders: folders.length > 0 ? folders : ['.'],
      logPath: process.env.TASKIO_WASI_CALL_LOG || null,
    },
    stdout: true,
    stderr: true,
  });
  let mainReturn = 0;
  let ending = false;
  worker.on('message', (message) => {
    if ('mainReturn' in message) mainReturn = message.mainReturn;
    if ('status' in message) {
      ending = true;
      process.exit(message.status);
    }
  });
  worker.on('error', (error) => fail(error?.stack ?? String(error)));
  worker.on('exit', () => {
    if (!ending) fail('the module ended without a status');
  });
  process.on('SIGINT', () => {
    if (sigintIgnored || ending) return;
    ending = true;
    worker.terminate().then(() => {
      writeReport(217, 0, mainReturn);
      process.exit(217);
    });
  });
}

if (isMainThread) runOnMainThread();
else runOnWorker();
