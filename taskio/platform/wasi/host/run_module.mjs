// One run of a compiled module in a folder, on the thread that calls it:
// instantiate, start, and what ended it. The caller writes the report of a
// trap (outcome.mjs), since the module could not.
import { trapOutcome, isTrap } from './outcome.mjs';
import { Interrupted, Preview1, ProcExit } from './preview1.mjs';

// {status} when the module ended itself, {status, trap: {code, address},
// mainReturn} when a trap ended it, {interrupted: true} when `interrupted`
// stopped it (Preview1); `mainReturn` is told the main routine's return
// point as soon as the module asks it.
export function runModule({ module, bytes, args, folder, log = null, mainReturn = () => {}, interrupted }) {
  let frame = 0;
  const wasi = new Preview1({
    bytes,
    args,
    folder,
    log,
    interrupted,
    mainReturn: (answer) => {
      frame = answer;
      mainReturn(answer);
    },
  });
  const instance = new WebAssembly.Instance(module, wasi.imports(module));
  wasi.bind(instance);
  try {
    instance.exports._start();
    return { status: 0 };
  } catch (error) {
    if (error instanceof ProcExit) return { status: error.status };
    if (error instanceof Interrupted) return { interrupted: true };
    if (!isTrap(error)) throw error;
    const trap = trapOutcome(error, instance.exports.__stack_pointer?.value, wasi.codeStart);
    return { status: trap.code, trap, mainReturn: frame };
  } finally {
    wasi.closeAll();
  }
}
