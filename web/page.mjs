// The page itself: the choice of a program, the folder it runs in, a file
// card for each file of the folder, and the run, all through
// window.taskPrograms (task_programs.mjs), the same calls a script makes.
import { MemoryFolder } from './memory_folder.mjs';
import { TaskPrograms } from './task_programs.mjs';
import { fileShown, runShown } from './shown.mjs';

const base = new URL('.', import.meta.url);
// A file is shown, and can be typed in, up to this many bytes; a longer one
// is kept and run whole all the same.
const shownLimit = 65536;
const element = (id) => document.getElementById(id);

// The typed text of a card as bytes: UTF-8, its line ends as chosen.
function typedBytes(text, lineEnds) {
  return new TextEncoder().encode(lineEnds === 'crlf' ? text.replaceAll('\n', '\r\n') : text);
}

// One file of the folder: its name, its bytes, the text they are typed as,
// and their view as examples/run shows them. The bytes stay exactly as
// given until the text is typed.
class FileCard {
  constructor(folder, name, bytes) {
    this.folder = folder;
    this.name = name;
    this.node = document.createElement('div');
    this.node.className = 'file';
    this.node.dataset.name = name;
    this.node.innerHTML = `<div class="file-head">
        <span class="file-name"></span><span class="file-size"></span><span class="spacer"></span>
        <label>typed line ends <select class="line-ends"><option value="lf">LF</option>
          <option value="crlf">CR LF</option></select></label>
        <label class="chooser">Replace by a file <input type="file" class="replace"></label>
        <button type="button" class="remove">Remove</button>
      </div>
      <textarea spellcheck="false" rows="4"></textarea>
      <pre class="bytes"></pre>`;
    this.node.querySelector('.file-name').textContent = name;
    this.text = this.node.querySelector('textarea');
    this.text.setAttribute('aria-label', `the text of ${name}`);
    this.lineEnds = this.node.querySelector('.line-ends');
    this.text.addEventListener('input', () => this.typed());
    this.lineEnds.addEventListener('change', () => this.typed());
    this.node.querySelector('.replace').addEventListener('change', async (event) => {
      const [file] = event.target.files;
      if (file) this.set(new Uint8Array(await file.arrayBuffer()));
      event.target.value = '';
    });
    this.node.querySelector('.remove').addEventListener('click', () => folder.remove(name));
    this.set(bytes);
  }

  // Takes the bytes as they are; the text shows them as well as text can.
  set(bytes) {
    this.bytes = bytes;
    const long = bytes.length > shownLimit;
    this.lineEnds.value = bytes.subarray(0, shownLimit).includes(13) ? 'crlf' : 'lf';
    this.text.value = new TextDecoder().decode(bytes.subarray(0, shownLimit)).replaceAll('\r\n', '\n');
    this.text.readOnly = long;
    this.lineEnds.disabled = long;
    this.text.title = long ? `too long to type in here: the first ${shownLimit} bytes are shown` : '';
    this.shown();
  }

  typed() {
    this.bytes = typedBytes(this.text.value, this.lineEnds.value);
    this.shown();
  }

  shown() {
    this.node.querySelector('.file-size').textContent = `(${this.bytes.length} bytes)`;
    this.node.querySelector('.bytes').textContent = fileShown(this.bytes, shownLimit);
  }
}

// The folder of the page's runs, as file cards in the order of their names.
class Folder {
  constructor(list, empty) {
    this.list = list;
    this.empty = empty;
    this.cards = new Map();
  }

  put(name, bytes) {
    if (!MemoryFolder.isName(name)) throw new Error(`"${name}" cannot be a file of the folder`);
    const card = this.cards.get(name);
    if (card) {
      card.set(bytes);
      return card;
    }
    const added = new FileCard(this, name, bytes);
    this.cards.set(name, added);
    this.laidOut();
    return added;
  }

  remove(name) {
    this.cards.get(name)?.node.remove();
    this.cards.delete(name);
    this.laidOut();
  }

  clear() {
    for (const name of [...this.cards.keys()]) this.remove(name);
  }

  // What a run is given: every file's bytes by name.
  files() {
    return Object.fromEntries([...this.cards].map(([name, card]) => [name, card.bytes]));
  }

  // The folder as a run left it.
  replace(files) {
    for (const name of [...this.cards.keys()]) if (!(name in files)) this.remove(name);
    for (const [name, bytes] of Object.entries(files)) this.put(name, bytes);
  }

  laidOut() {
    for (const name of [...this.cards.keys()].sort()) this.list.append(this.cards.get(name).node);
    this.empty.hidden = this.cards.size > 0;
  }
}

// A run's files offered for download, each under its own name.
function offerDownloads(files) {
  const list = element('downloads');
  for (const link of list.querySelectorAll('a')) URL.revokeObjectURL(link.href);
  list.replaceChildren();
  for (const [name, bytes] of Object.entries(files)) {
    const link = document.createElement('a');
    link.className = 'download';
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    link.textContent = `Download ${name}`;
    list.append(link, ' ');
  }
}

// Marks in text that a name of the system is one, as the facts write it.
function withNames(node, text) {
  node.replaceChildren();
  text.split('`').forEach((part, i) => {
    if (i % 2 === 0) node.append(part);
    else node.append(Object.assign(document.createElement('code'), { textContent: part }));
  });
}

async function start() {
  const response = await fetch(new URL('programs.json', base));
  if (!response.ok) throw new Error(`programs.json: ${response.status} ${response.statusText}`);
  const facts = await response.json();
  const programs = new TaskPrograms(base, facts);
  window.taskPrograms = programs;

  const folder = new Folder(element('files'), element('no-files'));
  const choice = element('program');
  for (const program of facts.programs) {
    const option = Object.assign(document.createElement('option'), { value: program.name });
    option.textContent = `${program.name}: ${program.summary}`;
    choice.append(option);
  }
  const chosen = () => facts.programs.find((program) => program.name === choice.value);
  const family = () => facts.families[chosen().family];

  const shownProgram = () => {
    const program = chosen();
    withNames(element('reads'), program.reads);
    withNames(element('writes'), program.writes);
    const { input, output, example } = family();
    for (const [button, name] of [[element('new-input'), input], [element('new-output'), output]]) {
      button.hidden = !name;
      button.querySelector('span').textContent = name ?? '';
    }
    element('example').hidden = example.length === 0;
  };
  choice.addEventListener('change', shownProgram);

  const putExample = async () => {
    const { example } = family();
    for (const name of example) {
      const file = await fetch(new URL(`examples/${chosen().family}/${name}`, base));
      if (!file.ok) throw new Error(`the example ${name}: ${file.status} ${file.statusText}`);
      folder.put(name, new Uint8Array(await file.arrayBuffer()));
    }
  };
  const state = element('state');
  const failed = (error) => {
    state.textContent = String(error?.message ?? error);
  };
  element('example').addEventListener('click', () => putExample().catch(failed));
  for (const [id, key] of [['new-input', 'input'], ['new-output', 'output']]) {
    element(id).addEventListener('click', () => {
      const name = family()[key];
      (folder.cards.get(name) ?? folder.put(name, new Uint8Array(0))).text.focus();
    });
  }
  element('add-files').addEventListener('change', async (event) => {
    for (const file of event.target.files) folder.put(file.name, new Uint8Array(await file.arrayBuffer()));
    event.target.value = '';
  });
  element('empty').addEventListener('click', () => folder.clear());

  // A file dropped on a card takes its place; dropped elsewhere on the
  // folder, files are added under their own names.
  const section = element('folder-section');
  let marked = null;
  const mark = (node) => {
    marked?.classList.remove('dropping');
    marked = node;
    marked?.classList.add('dropping');
  };
  section.addEventListener('dragover', (event) => {
    event.preventDefault();
    mark(event.target.closest('.file') ?? section);
  });
  section.addEventListener('dragleave', (event) => {
    if (!section.contains(event.relatedTarget)) mark(null);
  });
  section.addEventListener('drop', async (event) => {
    event.preventDefault();
    mark(null);
    const card = event.target.closest('.file');
    const dropped = [...event.dataTransfer.files];
    try {
      if (card && dropped.length > 0) folder.put(card.dataset.name, new Uint8Array(await dropped[0].arrayBuffer()));
      else for (const file of dropped) folder.put(file.name, new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      failed(error);
    }
  });

  const run = element('run');
  const stop = element('stop');
  const listing = element('listing');
  listing.dataset.runs = '0';
  run.addEventListener('click', async () => {
    const name = choice.value;
    run.disabled = true;
    stop.disabled = false;
    listing.dataset.state = 'running';
    state.textContent = `${name} is starting`;
    try {
      const result = await programs.run(name, folder.files(), {
        started: () => {
          state.textContent = `${name} is running`;
        },
      });
      listing.textContent = runShown(result, shownLimit);
      if (result.stderr.length > 0) {
        listing.textContent += `standard error:\n${new TextDecoder().decode(result.stderr)}`;
      }
      offerDownloads(result.files);
      folder.replace(result.files);
      state.textContent = `${name} ended with exit status ${result.status}`;
    } catch (error) {
      listing.textContent = '';
      offerDownloads({});
      state.textContent = `${name} could not be run: ${error.message}`;
    } finally {
      run.disabled = false;
      stop.disabled = true;
      listing.dataset.state = 'done';
      listing.dataset.runs = String(Number(listing.dataset.runs) + 1);
    }
  });
  stop.addEventListener('click', () => {
    if (!programs.stop() && programs.running) {
      state.textContent = `${choice.value} is writing its report: it ends with its own code`;
    }
  });

  shownProgram();
  await putExample();
  document.body.dataset.ready = 'yes';
}

start().catch((error) => {
  element('state').textContent = `The page could not start: ${error.message}`;
});
