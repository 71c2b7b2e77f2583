// The folder of a run held in memory: the backend of host/preview1.mjs that
// the page runs a module over. It holds plain files only, by name, with no
// subfolder and no link. Standard input reads as empty; what the module
// writes to standard output or error goes to `output`.
//
// Every change to the folder is one record, made by apply(), and handed to
// `changed` as it is made: a second folder that applies the same records in
// the same order, built from the same files, holds the same files. The page
// keeps such a copy on its own thread while a worker runs the module, so
// that a run it stops leaves what the module had done until then.
import { WasiError, filetype, soughtPosition } from './host/preview1.mjs';

// Nanoseconds since 1970, for the times a file's status gives.
const now = () => BigInt(Date.now()) * 1000000n;

export class MemoryFolder {
  // `files`: [name, Uint8Array] pairs or an object of them, copied.
  constructor(files = [], { changed = () => {}, output = () => {} } = {}) {
    this.names = new Map();
    this.nodes = new Map();
    this.nextNode = 1;
    this.changed = changed;
    this.output = output;
    this.created = now();
    const pairs = Symbol.iterator in Object(files) ? files : Object.entries(files);
    for (const [name, bytes] of pairs) {
      if (!MemoryFolder.isName(name)) throw new Error(`"${name}" cannot be a file of the folder`);
      const node = this.nextNode++;
      this.nodes.set(node, { data: new Uint8Array(bytes), size: bytes.length, mtimeNs: this.created });
      this.names.set(name, node);
    }
  }

  // A name the folder can hold: a file directly in it.
  static isName(name) {
    return typeof name === 'string' && name !== '' && name !== '.' && name !== '..' && !name.includes('/');
  }

  // The files the folder holds, by name in the order of their UTF-16 code
  // units (the bytes' order for ASCII names), each a copy of its bytes.
  files() {
    const files = {};
    for (const name of [...this.names.keys()].sort()) {
      const node = this.nodes.get(this.names.get(name));
      files[name] = node.data.slice(0, node.size);
    }
    return files;
  }

  // Makes one change, as a record says, then tells `changed` of it.
  apply(record) {
    if ('created' in record) {
      this.nodes.set(record.created, { data: new Uint8Array(0), size: 0, mtimeNs: now() });
      this.names.set(record.name, record.created);
      this.nextNode = Math.max(this.nextNode, record.created + 1);
    } else if ('wrote' in record) {
      const node = this.nodes.get(record.wrote);
      const end = record.at + record.bytes.length;
      this.resize(node, Math.max(node.size, end));
      node.data.set(record.bytes, record.at);
      node.mtimeNs = now();
    } else if ('sized' in record) {
      const node = this.nodes.get(record.sized);
      this.resize(node, record.size);
      node.mtimeNs = now();
    } else if ('unlinked' in record) {
      this.names.delete(record.unlinked);
    } else if ('renamed' in record) {
      const node = this.names.get(record.renamed);
      this.names.delete(record.renamed);
      this.names.set(record.to, node);
    }
    this.changed(record);
  }

  // Sets the file's size; bytes beyond the old end read as 0.
  resize(node, size) {
    if (size > node.data.length) {
      const data = new Uint8Array(Math.max(size, 2 * node.data.length, 256));
      data.set(node.data.subarray(0, node.size));
      node.data = data;
    } else if (size > node.size) {
      node.data.fill(0, node.size, size);
    }
    node.size = size;
  }

  // The node a path names, or the error of looking for it: the folder itself
  // is '', and nothing lies below a file.
  lookup(path) {
    if (path === '') return 'folder';
    if (path.includes('/')) {
      throw new WasiError(this.names.has(path.slice(0, path.indexOf('/'))) ? 'ENOTDIR' : 'ENOENT');
    }
    return this.names.get(path) ?? null;
  }

  stdio(fd) {
    return { stdio: fd };
  }

  open(path, options) {
    const found = this.lookup(path);
    if (found === 'folder') {
      if (options.create && options.exclusive) throw new WasiError('EEXIST');
      if (options.write || options.truncate) throw new WasiError('EISDIR');
      return { handle: null, directory: true };
    }
    let node = found;
    if (node === null) {
      if (!options.create) throw new WasiError('ENOENT');
      if (options.directory) throw new WasiError('ENOENT');
      node = this.nextNode;
      this.apply({ created: node, name: path });
    } else {
      if (options.create && options.exclusive) throw new WasiError('EEXIST');
      if (options.directory) throw new WasiError('ENOTDIR');
      if (options.truncate && this.nodes.get(node).size !== 0) this.apply({ sized: node, size: 0 });
    }
    const handle = { node, name: path, position: 0, read: options.read, write: options.write, append: options.append };
    return { handle, directory: false };
  }

  read(handle, bytes) {
    if (handle.stdio !== undefined) {
      if (handle.stdio === 0) return 0;
      throw new WasiError('EBADF');
    }
    if (!handle.read) throw new WasiError('EBADF');
    const node = this.nodes.get(handle.node);
    const count = Math.max(0, Math.min(bytes.length, node.size - handle.position));
    bytes.set(node.data.subarray(handle.position, handle.position + count));
    handle.position += count;
    return count;
  }

  write(handle, bytes) {
    if (handle.stdio !== undefined) {
      if (handle.stdio === 0) throw new WasiError('EBADF');
      this.output(handle.stdio, bytes.slice());
      return bytes.length;
    }
    if (!handle.write) throw new WasiError('EBADF');
    const at = handle.append ? this.nodes.get(handle.node).size : handle.position;
    if (bytes.length > 0) this.apply({ wrote: handle.node, at, bytes: bytes.slice() });
    handle.position = at + bytes.length;
    return bytes.length;
  }

  seek(handle, offset, whence) {
    if (handle.stdio !== undefined) throw new WasiError('ESPIPE');
    handle.position = soughtPosition(handle.position, this.nodes.get(handle.node).size, offset, whence);
    return BigInt(handle.position);
  }

  statusOf(node) {
    const { size, mtimeNs } = this.nodes.get(node);
    const linked = [...this.names.values()].includes(node);
    return { filetype: filetype.regularFile, size: BigInt(size), ino: BigInt(node), nlink: linked ? 1n : 0n,
      atimeNs: mtimeNs, mtimeNs, ctimeNs: mtimeNs };
  }

  folderStatus() {
    const t = this.created;
    return { filetype: filetype.directory, size: 0n, ino: 0n, nlink: 1n, atimeNs: t, mtimeNs: t, ctimeNs: t };
  }

  // Standard input, output and error are the page's console.
  stat(handle) {
    if (handle.stdio !== undefined) {
      const t = this.created;
      return { filetype: filetype.characterDevice, size: 0n, ino: 0n, nlink: 1n, atimeNs: t, mtimeNs: t, ctimeNs: t };
    }
    return this.statusOf(handle.node);
  }

  statPath(path) {
    const found = this.lookup(path);
    if (found === 'folder') return this.folderStatus();
    if (found === null) throw new WasiError('ENOENT');
    return this.statusOf(found);
  }

  truncate(handle, size) {
    if (handle.stdio !== undefined) throw new WasiError('EINVAL');
    if (!handle.write) throw new WasiError('EBADF');
    this.apply({ sized: handle.node, size: Number(size) });
  }

  close() {}

  // The folder holds no link.
  readlink(path) {
    if (this.lookup(path) === null) throw new WasiError('ENOENT');
    throw new WasiError('EINVAL');
  }

  unlink(path) {
    const found = this.lookup(path);
    if (found === 'folder') throw new WasiError('EISDIR');
    if (found === null) throw new WasiError('ENOENT');
    this.apply({ unlinked: path });
  }

  rename(from, to) {
    const source = this.lookup(from);
    const target = this.lookup(to);
    if (source === null) throw new WasiError('ENOENT');
    if (source === 'folder' || target === 'folder') throw new WasiError('EBUSY');
    this.apply({ renamed: from, to });
  }

  // A folder of files alone has no subfolder and no link to make.
  mkdir() {
    throw new WasiError('ENOTSUP');
  }

  rmdir(path) {
    throw new WasiError(this.lookup(path) === null ? 'ENOENT' : 'ENOTDIR');
  }

  symlink() {
    throw new WasiError('ENOTSUP');
  }

  entries(path) {
    if (this.lookup(path) !== 'folder') throw new WasiError('ENOTDIR');
    return [...this.names.keys()].sort().map((name) => ({ name, filetype: filetype.regularFile }));
  }

  // At most 65536 bytes a call, as crypto.getRandomValues takes them.
  random(bytes) {
    for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
  }

  describe(handle) {
    return handle.stdio !== undefined ? `fd ${handle.stdio}` : handle.name;
  }
}
