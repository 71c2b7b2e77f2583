// The page's runs of the programs, which its buttons use and a script may
// too (window.taskPrograms):
//
//   await taskPrograms.run(name, files[, {started}])
//       runs the program on a folder of `files` (task-file names mapped to
//       Uint8Arrays) and resolves to {status, stdout, files}: the exit
//       status, the bytes written to standard output (the report of a
//       failed run) and the folder after the run, as `files` was given
//       (and `stderr`, which no program writes to);
//       `started` is called once the module has begun.
//   taskPrograms.stop()
//       stops the run under way as Ctrl-C stops a native one: it ends with
//       217 and its report, and its folder holds what the module had done.
//       Once the module has begun its own report, the run finishes with its
//       own code instead, as natively. Says whether a run was stopped.
//
// WASI has no lock call: it is the host's to keep one run to a folder. The
// page runs one program at a time, in the order the runs were asked for.
import { MemoryFolder } from './memory_folder.mjs';
import { reportLines } from './host/outcome.mjs';

function concatenated(chunks) {
  const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

export class TaskPrograms {
  // `base`: the URL of the page's folder; `facts`: its programs.json.
  constructor(base, facts) {
    this.base = base;
    this.facts = facts;
    this.programs = facts.programs.map((program) => program.name);
    this.modules = new Map();
    this.queue = Promise.resolve();
    this.current = null;
  }

  // The compiled module of a program and its bytes, fetched once.
  load(name) {
    if (!this.modules.has(name)) {
      const loading = (async () => {
        const response = await fetch(new URL(`modules/${name}.wasm`, this.base));
        if (!response.ok) throw new Error(`modules/${name}.wasm: ${response.status} ${response.statusText}`);
        const bytes = new Uint8Array(await response.arrayBuffer());
        return { module: await WebAssembly.compile(bytes), bytes };
      })();
      this.modules.set(name, loading);
      loading.catch(() => this.modules.delete(name));
    }
    return this.modules.get(name);
  }

  run(name, files = {}, { started = () => {} } = {}) {
    let pairs;
    try {
      if (!this.programs.includes(name)) throw new Error(`no program is named "${name}"`);
      // The files as they are now, their names checked before the run waits its turn.
      pairs = Object.entries(files).map(([file, bytes]) => {
        if (!(bytes instanceof Uint8Array)) throw new Error(`the bytes of "${file}" are no Uint8Array`);
        if (!MemoryFolder.isName(file)) throw new Error(`"${file}" cannot be a file of the folder`);
        return [file, bytes.slice()];
      });
    } catch (error) {
      return Promise.reject(error);
    }
    const run = this.queue.then(() => this.runNow(name, pairs, started));
    this.queue = run.catch(() => {});
    return run;
  }

  async runNow(name, pairs, started) {
    const { module, bytes } = await this.load(name);
    const folder = new MemoryFolder(pairs);
    const written = { 1: [], 2: [] };
    let mainReturn = 0;
    let reporting = false;
    const worker = new Worker(new URL('run_worker.mjs', this.base), { type: 'module' });
    try {
      return await new Promise((resolve, reject) => {
        const end = (status) => {
          const [stdout, stderr] = [concatenated(written[1]), concatenated(written[2])];
          resolve({ status, stdout, files: folder.files(), stderr });
        };
        worker.onmessage = ({ data }) => {
          if ('change' in data) folder.apply(data.change);
          else if ('output' in data) {
            // What the module writes to its standard output is its report.
            if (data.output === 1) reporting = true;
            written[data.output].push(data.bytes);
          } else if ('mainReturn' in data) {
            mainReturn = data.mainReturn;
            started(mainReturn);
          } else if ('status' in data) end(data.status);
          else if ('failed' in data) reject(new Error(data.failed));
        };
        worker.onerror = (event) => reject(new Error(event.message || `the worker of ${name} failed`));
        worker.onmessageerror = () => reject(new Error(`a message of the worker of ${name} could not be read`));
        this.current = () => {
          if (reporting) return false;
          worker.terminate();
          written[1].push(...reportLines(217, 0, mainReturn));
          end(217);
          return true;
        };
        worker.postMessage({ module, bytes, args: [name], files: pairs });
      });
    } finally {
      this.current = null;
      worker.terminate();
    }
  }

  stop() {
    return this.current !== null && this.current();
  }

  get running() {
    return this.current !== null;
  }
}
