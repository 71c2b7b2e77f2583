// One run of a module on a worker of the page, so that the page stays free
// while it computes and can stop it by ending the worker. The page sends
// {module, bytes, args, files}; the worker answers, in the order things
// happen, {change} for each change to the folder (memory_folder.mjs),
// {output, bytes} for each write to standard output (1) or error (2),
// {mainReturn} once the module has asked its first call site, and last
// {status}, after writing the report of a trap as the module would have. A
// failure of the host itself is {failed}.
import { MemoryFolder } from './memory_folder.mjs';
import { reportLines } from './host/outcome.mjs';
import { runModule } from './host/run_module.mjs';

self.onmessage = ({ data: { module, bytes, args, files } }) => {
  try {
    const folder = new MemoryFolder(files, {
      changed: (change) => postMessage({ change }),
      output: (fd, written) => postMessage({ output: fd, bytes: written }),
    });
    const outcome = runModule({
      module,
      bytes,
      args,
      folder,
      mainReturn: (address) => postMessage({ mainReturn: address }),
    });
    if (outcome.trap) {
      for (const line of reportLines(outcome.trap.code, outcome.trap.address, outcome.mainReturn))
        postMessage({ output: 1, bytes: line });
    }
    postMessage({ status: outcome.status });
  } catch (error) {
    postMessage({ failed: String(error?.stack ?? error) });
  }
};
