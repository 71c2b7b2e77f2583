// WASI preview 1 for one run of a module, over a folder that a backend
// keeps: node's file system (node_folder.mjs) or one held in memory. The
// module sees its arguments, no environment, standard input, output and
// error, and the folder preopened as "." on descriptor 3; every path it
// names lies inside the folder. Beside WASI itself it serves the call-site
// descriptor (taskio/platform/wasm32/return_address.h): a read of it gives
// the code-section offset of the call two frames above the read.
//
// A backend gives, each throwing a WasiError on failure:
//   open(path, {read, write, create, exclusive, truncate, directory, follow})
//       -> a handle of the file or directory; path is relative to the folder
//   stdio(fd) -> the handle of standard input, output or error (0 to 2)
//   read(handle, bytes) / write(handle, bytes) -> the count moved, one call
//   seek(handle, offset, whence) -> the new position (BigInt)
//   stat(handle) / statPath(path, follow) -> {filetype, size, ino, nlink,
//       atimeNs, mtimeNs, ctimeNs} (BigInts but filetype)
//   truncate(handle, size), close(handle), readlink(path) -> bytes,
//   unlink(path), mkdir(path), rmdir(path), symlink(target, path),
//   rename(from, to), entries(path) -> [{name, filetype}]
//   random(bytes): fills them; describe(handle): how the call log names it.
import { callSiteOffsets, codeSectionStart, returnPointOf } from './module_code.mjs';

// WASI's error numbers, in its order: a name's index is its number.
export const errnoNames = [
  'SUCCESS', 'E2BIG', 'EACCES', 'EADDRINUSE', 'EADDRNOTAVAIL', 'EAFNOSUPPORT', 'EAGAIN', 'EALREADY', 'EBADF',
  'EBADMSG', 'EBUSY', 'ECANCELED', 'ECHILD', 'ECONNABORTED', 'ECONNREFUSED', 'ECONNRESET', 'EDEADLK',
  'EDESTADDRREQ', 'EDOM', 'EDQUOT', 'EEXIST', 'EFAULT', 'EFBIG', 'EHOSTUNREACH', 'EIDRM', 'EILSEQ', 'EINPROGRESS',
  'EINTR', 'EINVAL', 'EIO', 'EISCONN', 'EISDIR', 'ELOOP', 'EMFILE', 'EMLINK', 'EMSGSIZE', 'EMULTIHOP',
  'ENAMETOOLONG', 'ENETDOWN', 'ENETRESET', 'ENETUNREACH', 'ENFILE', 'ENOBUFS', 'ENODEV', 'ENOENT', 'ENOEXEC',
  'ENOLCK', 'ENOLINK', 'ENOMEM', 'ENOMSG', 'ENOPROTOOPT', 'ENOSPC', 'ENOSYS', 'ENOTCONN', 'ENOTDIR', 'ENOTEMPTY',
  'ENOTRECOVERABLE', 'ENOTSOCK', 'ENOTSUP', 'ENOTTY', 'ENXIO', 'EOVERFLOW', 'EOWNERDEAD', 'EPERM', 'EPIPE',
  'EPROTO', 'EPROTONOSUPPORT', 'EPROTOTYPE', 'ERANGE', 'EROFS', 'ESPIPE', 'ESRCH', 'ESTALE', 'ETIMEDOUT',
  'ETXTBSY', 'EXDEV', 'ENOTCAPABLE',
];
const errno = Object.fromEntries(errnoNames.map((name, number) => [name, number]));

// A failed call of the backend, by WASI's name of the error.
export class WasiError extends Error {
  constructor(name) {
    super(name);
    this.errno = errno[name] ?? errno.EIO;
  }
}

// The host stopped the run (Ctrl-C): no call of the module is made after it.
export class Interrupted extends Error {
  constructor() {
    super('interrupted');
  }
}

// The run ended through proc_exit.
export class ProcExit extends Error {
  constructor(status) {
    super(`exit ${status}`);
    this.status = status;
  }
}

// Where a seek of a file held at `position`, of `size` bytes, moves it: from
// the start, the position or the end (whence 0 to 2), never before the start.
export function soughtPosition(position, size, offset, whence) {
  const from = [0, position, size][whence];
  if (from === undefined) throw new WasiError('EINVAL');
  const sought = from + Number(offset);
  if (sought < 0) throw new WasiError('EINVAL');
  return sought;
}

export const filetype = { unknown: 0, blockDevice: 1, characterDevice: 2, directory: 3, regularFile: 4, socket: 6, symbolicLink: 7 };

// The descriptor of call sites, as the module's return_address.h names it.
export const callSiteDescriptor = 0x7fffffff;
const folderDescriptor = 3;

// How the call log names the ways of opening, as strace does.
const openFlags = { create: 'O_CREAT', exclusive: 'O_EXCL', truncate: 'O_TRUNC', append: 'O_APPEND', directory: 'O_DIRECTORY' };

const rights = { read: 1n << 1n, seek: 1n << 2n, tell: 1n << 5n, write: 1n << 6n, readdir: 1n << 14n };
const allRights = (1n << 30n) - 1n;

// Resolves a path the module gives against the folder path of a directory
// descriptor; null when it leaves the folder, as WASI lets no path do.
function insideFolder(base, path) {
  if (path.startsWith('/')) return null;
  const parts = base === '' ? [] : base.split('/');
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (parts.length === 0) return null;
      parts.pop();
    } else {
      parts.push(part);
    }
  }
  return parts.join('/');
}

// The imports of one run. `args` are the module's arguments, its name first;
// `log`, when given, receives a line for each read and write and each other
// call on a file, in strace's form; `mainReturn` is told the main routine's
// return point once the module asks its first call site; `interrupted`, when
// it says true, ends the run at the module's next call, and a call that was
// under way when it came gives the module nothing back.
export class Preview1 {
  constructor({ bytes, args, folder, log = null, mainReturn = () => {}, interrupted = () => false }) {
    this.bytes = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    this.codeStart = codeSectionStart(this.bytes);
    this.args = args.map((arg) => new TextEncoder().encode(arg + '\0'));
    this.folder = folder;
    this.log = log;
    this.mainReturn = mainReturn;
    this.interrupted = interrupted;
    this.askedCallSites = 0;
    this.memory = null;
    this.files = new Map([
      [0, { handle: folder.stdio(0), path: null }],
      [1, { handle: folder.stdio(1), path: null }],
      [2, { handle: folder.stdio(2), path: null }],
      [folderDescriptor, { handle: null, path: '' }],
    ]);
  }

  // The module's memory, once it is instantiated.
  bind(instance) {
    this.memory = instance.exports.memory;
  }

  // Releases every descriptor the run left open, as a process's end does.
  closeAll() {
    for (const [fd, file] of this.files) {
      if (fd > folderDescriptor && file.handle !== null) {
        try {
          this.folder.close(file.handle);
        } catch {
          // released either way
        }
      }
    }
    this.files.clear();
  }

  view() {
    return new DataView(this.memory.buffer);
  }

  bytesAt(pointer, length) {
    return new Uint8Array(this.memory.buffer, pointer, length);
  }

  text(pointer, length) {
    return new TextDecoder().decode(this.bytesAt(pointer, length));
  }

  file(fd) {
    const file = this.files.get(fd);
    if (file === undefined) throw new WasiError('EBADF');
    return file;
  }

  // The folder path that a path given with a directory descriptor names.
  pathIn(fd, pointer, length) {
    const directory = this.file(fd);
    if (directory.path === null) throw new WasiError('ENOTDIR');
    const path = insideFolder(directory.path, this.text(pointer, length));
    if (path === null) throw new WasiError('ENOTCAPABLE');
    return path;
  }

  // How the call log names the file of a descriptor.
  named(file) {
    return file.handle === null ? file.path : this.folder.describe(file.handle);
  }

  record(line) {
    if (this.log !== null) this.log(line);
  }

  writeFilestat(pointer, status) {
    const view = this.view();
    view.setBigUint64(pointer, 0n, true);
    view.setBigUint64(pointer + 8, BigInt(status.ino ?? 0n), true);
    view.setUint8(pointer + 16, status.filetype);
    view.setBigUint64(pointer + 24, BigInt(status.nlink ?? 1n), true);
    view.setBigUint64(pointer + 32, BigInt(status.size ?? 0n), true);
    view.setBigUint64(pointer + 40, BigInt(status.atimeNs ?? 0n), true);
    view.setBigUint64(pointer + 48, BigInt(status.mtimeNs ?? 0n), true);
    view.setBigUint64(pointer + 56, BigInt(status.ctimeNs ?? 0n), true);
  }

  // The buffers of an iovec array, as views of the memory.
  buffers(iovs, count) {
    const view = this.view();
    const list = [];
    for (let i = 0; i < count; ++i)
      list.push(this.bytesAt(view.getUint32(iovs + 8 * i, true), view.getUint32(iovs + 8 * i + 4, true)));
    return list;
  }

  // Moves the bytes of each buffer in turn with one call each, stopping at a
  // short one; an error after bytes moved ends the count there.
  transfer(fd, iovs, count, countPointer, name, move) {
    const file = this.file(fd);
    if (file.handle === null) throw new WasiError('EISDIR');
    let total = 0;
    for (const bytes of this.buffers(iovs, count)) {
      let moved;
      try {
        moved = move(file.handle, bytes);
      } catch (error) {
        this.record(`${name}(${fd}<${this.named(file)}>, ""..., ${bytes.length}) = -1 ${error.message}`);
        if (total > 0) break;
        throw error;
      }
      this.record(`${name}(${fd}<${this.named(file)}>, ""..., ${bytes.length}) = ${moved}`);
      total += moved;
      if (moved < bytes.length) break;
    }
    this.view().setUint32(countPointer, total, true);
  }

  // The return point of the call two frames above the module's read, the one
  // that entered the function that asked, as a code-section offset. The
  // first answer of a run is the main routine's own (frameStart asks first).
  answerCallSite(iovs, count, countPointer) {
    const limit = Error.stackTraceLimit;
    Error.stackTraceLimit = 64;
    const stack = new Error().stack;
    Error.stackTraceLimit = limit;
    const offsets = callSiteOffsets(stack, this.codeStart);
    const [bytes] = this.buffers(iovs, count);
    if (offsets.length < 3 || bytes === undefined || bytes.length < 4) throw new WasiError('EINVAL');
    const answer = returnPointOf(this.bytes, this.codeStart, offsets[2]);
    new DataView(bytes.buffer, bytes.byteOffset, 4).setUint32(0, answer, true);
    this.view().setUint32(countPointer, 4, true);
    if (this.askedCallSites++ === 0) this.mainReturn(answer);
  }

  // The import object: each call returns 0 or WASI's error number; an
  // import this host does not have is ENOSYS.
  imports(module) {
    const calls = this.calls();
    const wasi = {};
    for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
      if (from !== 'wasi_snapshot_preview1' || kind !== 'function') continue;
      const call = calls[name];
      wasi[name] = (...args) => {
        if (this.interrupted()) throw new Interrupted();
        let result;
        try {
          result = call === undefined ? errno.ENOSYS : call(...args) ?? 0;
        } catch (error) {
          if (!(error instanceof WasiError)) throw error;
          result = error.errno;
        }
        if (this.interrupted()) throw new Interrupted();
        return result;
      };
    }
    return { wasi_snapshot_preview1: wasi };
  }

  calls() {
    const folder = this.folder;
    return {
      args_sizes_get: (countPointer, sizePointer) => {
        const view = this.view();
        view.setUint32(countPointer, this.args.length, true);
        view.setUint32(sizePointer, this.args.reduce((sum, arg) => sum + arg.length, 0), true);
      },
      args_get: (pointers, buffer) => {
        const view = this.view();
        this.args.forEach((arg, i) => {
          view.setUint32(pointers + 4 * i, buffer, true);
          this.bytesAt(buffer, arg.length).set(arg);
          buffer += arg.length;
        });
      },
      environ_sizes_get: (countPointer, sizePointer) => {
        this.view().setUint32(countPointer, 0, true);
        this.view().setUint32(sizePointer, 0, true);
      },
      environ_get: () => {},
      clock_res_get: (_clock, pointer) => this.view().setBigUint64(pointer, 1000n, true),
      clock_time_get: (clock, _precision, pointer) => {
        const now = clock === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
        this.view().setBigUint64(pointer, now, true);
      },
      random_get: (pointer, length) => folder.random(this.bytesAt(pointer, length)),
      proc_exit: (status) => {
        throw new ProcExit(status);
      },
      sched_yield: () => {},
      fd_prestat_get: (fd, pointer) => {
        if (fd !== folderDescriptor || !this.files.has(fd)) throw new WasiError('EBADF');
        this.view().setUint8(pointer, 0);
        this.view().setUint32(pointer + 4, 1, true);
      },
      fd_prestat_dir_name: (fd, pointer, length) => {
        if (fd !== folderDescriptor || !this.files.has(fd)) throw new WasiError('EBADF');
        if (length >= 1) this.bytesAt(pointer, 1)[0] = '.'.charCodeAt(0);
      },
      fd_fdstat_get: (fd, pointer) => {
        const file = this.file(fd);
        const type = file.handle === null ? filetype.directory : folder.stat(file.handle).filetype;
        const view = this.view();
        view.setUint8(pointer, type);
        view.setUint16(pointer + 2, 0, true);
        // A terminal can be neither sought nor told: that is how the C
        // library's isatty knows one.
        const base = type === filetype.characterDevice ? allRights & ~(rights.seek | rights.tell) : allRights;
        view.setBigUint64(pointer + 8, base, true);
        view.setBigUint64(pointer + 16, allRights, true);
      },
      fd_fdstat_set_flags: () => errno.ENOTSUP,
      fd_filestat_get: (fd, pointer) => {
        const file = this.file(fd);
        this.writeFilestat(
          pointer,
          file.handle === null ? folder.statPath(file.path || '.', true) : folder.stat(file.handle),
        );
      },
      fd_filestat_set_size: (fd, size) => {
        const file = this.file(fd);
        folder.truncate(file.handle, size);
        this.record(`ftruncate(${fd}<${this.named(file)}>, ${size}) = 0`);
      },
      fd_seek: (fd, offset, whence, pointer) => {
        const file = this.file(fd);
        if (file.handle === null) throw new WasiError('EISDIR');
        this.view().setBigUint64(pointer, folder.seek(file.handle, offset, whence), true);
      },
      fd_tell: (fd, pointer) => {
        this.view().setBigUint64(pointer, folder.seek(this.file(fd).handle, 0n, 1), true);
      },
      fd_read: (fd, iovs, count, countPointer) => {
        if (fd === callSiteDescriptor) return this.answerCallSite(iovs, count, countPointer);
        this.transfer(fd, iovs, count, countPointer, 'read', (handle, bytes) => folder.read(handle, bytes));
      },
      fd_write: (fd, iovs, count, countPointer) => {
        this.transfer(fd, iovs, count, countPointer, 'write', (handle, bytes) => folder.write(handle, bytes));
      },
      fd_sync: () => {},
      fd_datasync: () => {},
      fd_close: (fd) => {
        const file = this.file(fd);
        this.files.delete(fd);
        if (file.handle !== null && fd > folderDescriptor) folder.close(file.handle);
        this.record(`close(${fd}) = 0`);
      },
      fd_readdir: (fd, buffer, length, cookie, usedPointer) => {
        const file = this.file(fd);
        if (file.path === null) throw new WasiError('ENOTDIR');
        const entries = [{ name: '.', filetype: filetype.directory }, { name: '..', filetype: filetype.directory }];
        entries.push(...folder.entries(file.path || '.'));
        const view = this.view();
        let used = 0;
        for (let i = Number(cookie); i < entries.length && used < length; ++i) {
          const name = new TextEncoder().encode(entries[i].name);
          const entry = new Uint8Array(24 + name.length);
          const header = new DataView(entry.buffer);
          header.setBigUint64(0, BigInt(i + 1), true);
          header.setBigUint64(8, 0n, true);
          header.setUint32(16, name.length, true);
          header.setUint8(20, entries[i].filetype);
          entry.set(name, 24);
          const fits = Math.min(entry.length, length - used);
          this.bytesAt(buffer + used, fits).set(entry.subarray(0, fits));
          used += fits;
        }
        view.setUint32(usedPointer, used, true);
      },
      path_open: (fd, lookup, pointer, length, oflags, base, _inheriting, fdflags, fdPointer) => {
        const path = this.pathIn(fd, pointer, length);
        const options = {
          read: (base & (rights.read | rights.readdir)) !== 0n,
          write: (base & rights.write) !== 0n || (fdflags & 1) !== 0,
          append: (fdflags & 1) !== 0,
          create: (oflags & 1) !== 0,
          directory: (oflags & 2) !== 0,
          exclusive: (oflags & 4) !== 0,
          truncate: (oflags & 8) !== 0,
          follow: (lookup & 1) !== 0,
        };
        const flags = [options.read && options.write ? 'O_RDWR' : options.write ? 'O_WRONLY' : 'O_RDONLY'];
        for (const [option, flag] of Object.entries(openFlags)) if (options[option]) flags.push(flag);
        if (!options.follow) flags.push('O_NOFOLLOW');
        const call = `open("${path}", ${flags.join('|')})`;
        let opened;
        try {
          opened = folder.open(path, options);
        } catch (error) {
          this.record(`${call} = -1 ${error.message}`);
          throw error;
        }
        let next = folderDescriptor + 1;
        while (this.files.has(next)) ++next;
        this.files.set(next, opened.directory ? { handle: null, path } : { handle: opened.handle, path });
        if (opened.directory && opened.handle !== null) folder.close(opened.handle);
        this.record(`${call} = ${next}`);
        this.view().setUint32(fdPointer, next, true);
      },
      path_filestat_get: (fd, flags, pointer, length, statPointer) => {
        this.writeFilestat(statPointer, folder.statPath(this.pathIn(fd, pointer, length) || '.', (flags & 1) !== 0));
      },
      path_filestat_set_times: () => errno.ENOSYS,
      path_readlink: (fd, pointer, length, buffer, bufferLength, usedPointer) => {
        const target = folder.readlink(this.pathIn(fd, pointer, length));
        const used = Math.min(target.length, bufferLength);
        this.bytesAt(buffer, used).set(target.subarray(0, used));
        this.view().setUint32(usedPointer, used, true);
      },
      path_unlink_file: (fd, pointer, length) => {
        const path = this.pathIn(fd, pointer, length);
        folder.unlink(path);
        this.record(`unlink("${path}") = 0`);
      },
      path_create_directory: (fd, pointer, length) => folder.mkdir(this.pathIn(fd, pointer, length)),
      path_remove_directory: (fd, pointer, length) => folder.rmdir(this.pathIn(fd, pointer, length)),
      path_symlink: (targetPointer, targetLength, fd, pointer, length) =>
        folder.symlink(this.text(targetPointer, targetLength), this.pathIn(fd, pointer, length)),
      path_rename: (fd, pointer, length, toFd, toPointer, toLength) =>
        folder.rename(this.pathIn(fd, pointer, length), this.pathIn(toFd, toPointer, toLength)),
    };
  }
}
