// The folder of a run on node's file system: a directory of the host, in
// which the module's paths are taken as node takes them, so that a symbolic
// link is followed as the system follows it for a native program. Standard
// input, output and error are the host process's own descriptors. Every
// read and write of the module is one call of the system.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { WasiError, filetype, soughtPosition } from './preview1.mjs';

function failed(error) {
  return typeof error?.code === 'string' ? new WasiError(error.code) : error;
}

// Makes the call; a system error becomes the WasiError of its name.
function system(call) {
  try {
    return call();
  } catch (error) {
    throw failed(error);
  }
}

function typeOf(stats) {
  if (stats.isFile()) return filetype.regularFile;
  if (stats.isDirectory()) return filetype.directory;
  if (stats.isCharacterDevice()) return filetype.characterDevice;
  if (stats.isBlockDevice()) return filetype.blockDevice;
  if (stats.isSymbolicLink()) return filetype.symbolicLink;
  if (stats.isSocket()) return filetype.socket;
  return filetype.unknown; // a FIFO: WASI has no type for one
}

function statusOf(stats) {
  return {
    filetype: typeOf(stats),
    size: stats.size,
    ino: stats.ino,
    nlink: stats.nlink,
    atimeNs: stats.atimeNs,
    mtimeNs: stats.mtimeNs,
    ctimeNs: stats.ctimeNs,
  };
}

export class NodeFolder {
  constructor(root) {
    this.root = path.resolve(root);
  }

  full(name) {
    return name === '' ? this.root : path.join(this.root, name);
  }

  stdio(fd) {
    return { fd, positioned: false, position: 0, path: null };
  }

  // A regular file is read and written at a position of this handle's own,
  // which the module can seek; anything else at the system's.
  open(name, options) {
    const c = fs.constants;
    let flags = options.read && options.write ? c.O_RDWR : options.write ? c.O_WRONLY : c.O_RDONLY;
    if (options.create) flags |= c.O_CREAT;
    if (options.exclusive) flags |= c.O_EXCL;
    if (options.truncate) flags |= c.O_TRUNC;
    if (options.append) flags |= c.O_APPEND;
    if (options.directory) flags |= c.O_DIRECTORY;
    if (!options.follow) flags |= c.O_NOFOLLOW;
    const full = this.full(name);
    const fd = system(() => fs.openSync(full, flags | c.O_NOCTTY, 0o666));
    const stats = fs.fstatSync(fd);
    return { handle: { fd, positioned: stats.isFile(), position: 0, path: full }, directory: stats.isDirectory() };
  }

  read(handle, bytes) {
    const count = system(() => fs.readSync(handle.fd, bytes, 0, bytes.length, handle.positioned ? handle.position : null));
    if (handle.positioned) handle.position += count;
    return count;
  }

  write(handle, bytes) {
    const count = system(() =>
      fs.writeSync(handle.fd, bytes, 0, bytes.length, handle.positioned ? handle.position : null),
    );
    if (handle.positioned) handle.position += count;
    return count;
  }

  seek(handle, offset, whence) {
    if (!handle.positioned) throw new WasiError('ESPIPE');
    const size = whence === 2 ? system(() => fs.fstatSync(handle.fd).size) : 0;
    handle.position = soughtPosition(handle.position, size, offset, whence);
    return BigInt(handle.position);
  }

  stat(handle) {
    return statusOf(system(() => fs.fstatSync(handle.fd, { bigint: true })));
  }

  statPath(name, follow) {
    const full = this.full(name);
    return statusOf(system(() => (follow ? fs.statSync : fs.lstatSync)(full, { bigint: true })));
  }

  truncate(handle, size) {
    system(() => fs.ftruncateSync(handle.fd, Number(size)));
  }

  close(handle) {
    system(() => fs.closeSync(handle.fd));
  }

  readlink(name) {
    return new Uint8Array(system(() => fs.readlinkSync(this.full(name), { encoding: 'buffer' })));
  }

  unlink(name) {
    system(() => fs.unlinkSync(this.full(name)));
  }

  mkdir(name) {
    system(() => fs.mkdirSync(this.full(name)));
  }

  rmdir(name) {
    system(() => fs.rmdirSync(this.full(name)));
  }

  symlink(target, name) {
    system(() => fs.symlinkSync(target, this.full(name)));
  }

  rename(from, to) {
    system(() => fs.renameSync(this.full(from), this.full(to)));
  }

  entries(name) {
    return system(() => fs.readdirSync(this.full(name), { withFileTypes: true })).map((entry) => ({
      name: entry.name,
      filetype: typeOf(entry),
    }));
  }

  random(bytes) {
    crypto.randomFillSync(bytes);
  }

  // The path of the file as strace shows it: what the host process has on
  // the descriptor, a link's target rather than the link.
  describe(handle) {
    if (handle.shown === undefined) {
      try {
        handle.shown = fs.readlinkSync(`/proc/self/fd/${handle.fd}`);
      } catch {
        handle.shown = handle.path ?? `fd ${handle.fd}`;
      }
    }
    return handle.shown;
  }
}
