"""How the bench starts what it measures, and what it reads of each run: the
same surroundings for every measured process whatever the bench was started
from, timed runs, the peak resident size under ptrace, the system calls
under strace and the instructions under callgrind.

Every measured process starts with every signal at its default action and
none blocked, standard input and output on /dev/null, an empty environment
(unless a row asks for another) and, where the system allows it, no
address-space randomisation, so that its page faults do not move with where
its stack happens to lie. A shell's background job ignores SIGINT, and the
layer leaves an ignored SIGINT ignored, making one call fewer: without this
the calls rows would give another verdict there than from a terminal.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from collections import Counter

OUTPUTS = ("pobeda.out", "schools.out")

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long
libc.personality.argtypes = [ctypes.c_ulong]
PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_EVENT_EXIT = 0x40, 6
ADDR_NO_RANDOMIZE = 0x0040000
# Python ignores these two for itself; its children get them back at their
# default (restore_signals, setsigdef, or by hand after a fork).
PYTHONS_OWN = {signal.SIGPIPE, signal.SIGXFSZ}
ALL_SIGNALS = [s for s in signal.valid_signals() if s not in (signal.SIGKILL, signal.SIGSTOP)]


def normalise():
    """Puts this process in the state its measured children inherit: no
    ignored signal but Python's own two, none blocked, SIGINT back to
    Python's own handler (a child's default), and no address-space
    randomisation where the system allows it. Says what it could not do."""
    for number in ALL_SIGNALS:
        try:
            if signal.getsignal(number) == signal.SIG_IGN and number not in PYTHONS_OWN:
                signal.signal(number, signal.default_int_handler if number == signal.SIGINT else signal.SIG_DFL)
        except (OSError, ValueError):
            pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    current = libc.personality(0xFFFFFFFF)
    if current == -1 or libc.personality(current | ADDR_NO_RANDOMIZE) == -1:
        return "address-space randomisation stays on (personality refused): page faults are the least of the runs"
    return None


def to_null():
    """The file actions of a measured process: standard input, output and
    error on /dev/null."""
    return [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
            (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]


def spawn(argv, env):
    return os.posix_spawn(argv[0], argv, env, file_actions=to_null(), setsigmask=(), setsigdef=ALL_SIGNALS)


def run_quietly(argv, cwd, env=None, timeout=None):
    """A tool's run (callgrind, strace) over a measured program."""
    subprocess.run(argv, cwd=cwd, env=env or {}, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False, timeout=timeout, restore_signals=True)


def clear_outputs(folder):
    for name in OUTPUTS:
        try:
            os.unlink(os.path.join(folder, name))
        except FileNotFoundError:
            pass


def write_files(folder, files):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def timed_run(binary, folder):
    """One run in folder, which is the current directory, with an empty
    environment: (status, wall seconds, page faults, kernel seconds)."""
    before = time.perf_counter()
    pid = spawn([binary], {})
    _, status, usage = os.wait4(pid, 0)
    after = time.perf_counter()
    return os.waitstatus_to_exitcode(status), after - before, usage.ru_minflt + usage.ru_majflt, usage.ru_stime


def peak_kb(binary, folder):
    """The program's own peak resident size: VmHWM read at its exit, stopped
    there under ptrace. (wait4's ru_maxrss would fold in the spawner's.)"""
    clear_outputs(folder)
    pid = os.fork()
    if pid == 0:
        try:
            for number in PYTHONS_OWN:
                signal.signal(number, signal.SIG_DFL)
            os.chdir(folder)
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            libc.ptrace(PTRACE_TRACEME, 0, None, None)
            os.execve(binary, [binary], {})
        finally:
            os._exit(127)
    peak = None
    _, status = os.waitpid(pid, 0)  # stopped at the exec
    libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
    libc.ptrace(PTRACE_CONT, pid, None, None)
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            return peak
        if os.WIFSTOPPED(status) and status >> 8 == signal.SIGTRAP | PTRACE_EVENT_EXIT << 8:
            with open(f"/proc/{pid}/status") as lines:
                peak = next(int(line.split()[1]) for line in lines if line.startswith("VmHWM:"))
            libc.ptrace(PTRACE_CONT, pid, None, None)
        else:  # a signal meant for the program
            libc.ptrace(PTRACE_CONT, pid, None, ctypes.c_void_p(os.WSTOPSIG(status)))


# ------------------------------------------------------------------ strace ---

CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
TASK_FILE = re.compile(r'<[^<>]*/((?:pobeda|schools)\.(?:in|out))>|^"((?:pobeda|schools)\.(?:in|out))"')


def traced_calls(binary, folder, stale, prepare):
    """The system calls of one run under strace: a Counter of the calls on the
    task files, by (file, call, block size for read and write, else None), and
    one of the other calls by name (the C start-up's and the layer's)."""
    prepare(folder, stale)
    log = os.path.join(folder, "..", "strace.log")
    run_quietly([shutil.which("strace"), "-f", "-qq", "-y", "-s", "0", "-o", log, binary], folder)
    on_files, others = Counter(), Counter()
    with open(log) as lines:
        for line in lines:
            match = CALL.match(line)
            if not match:
                continue
            name, arguments = match.group(1), match.group(2)
            first = arguments.split(", ")
            task = None
            for part in first[:2]:
                found = TASK_FILE.search(part)
                if found:
                    task = found.group(1) or found.group(2)
                    break
            if task is None:
                others[name] += 1
            elif name in ("read", "write"):
                on_files[(task, name, int(first[-1]))] += 1
            else:
                on_files[(task, name, None)] += 1
    return on_files, others


# --------------------------------------------------------------- callgrind ---

def function_name(name):
    """A callgrind function name without its arguments and recursion mark:
    "taskio::readLine" for "taskio::readLine(taskio::TaskFile&, ...)"."""
    name = re.sub(r"'\d+$", "", name)
    arguments = name.rfind("(")
    return name[:arguments] if name.endswith(")") and arguments > 0 else name


class Profile:
    """One callgrind dump: its total, what triggered it, and every call from
    one function to another with its count and its inclusive instructions."""

    def __init__(self, total, trigger, edges):
        self.total, self.trigger, self.edges = total, trigger, edges

    def calls(self, callee, caller=None):
        """(calls, instructions) of the calls of callee, from caller or from
        anywhere, the names without their arguments."""
        count = cost = 0
        for (source, target), (n, c) in self.edges.items():
            if target == callee and (caller is None or source == caller):
                count, cost = count + n, cost + c
        return count, cost


def parse_profile(path):
    total, trigger, edges = None, None, {}
    function = callee = None
    pending = None  # the count of the call whose cost the next line holds
    with open(path) as lines:
        for line in lines:
            first = line[:1]
            if first.isdigit() or first in "+-*":
                if pending is not None:
                    parts = line.split()
                    edge = edges.setdefault((function, callee), [0, 0])
                    edge[0] += pending
                    edge[1] += int(parts[1]) if len(parts) > 1 else 0
                    pending = None
            elif line.startswith("fn="):
                function = function_name(line[3:].rstrip("\n"))
            elif line.startswith("cfn="):
                callee = function_name(line[4:].rstrip("\n"))
            elif line.startswith("calls="):
                pending = int(line[6:].split()[0])
            elif line.startswith("totals:") or (total is None and line.startswith("summary:")):
                total = int(line.split()[1])
            elif line.startswith("desc: Trigger: "):
                trigger = line[len("desc: Trigger: "):].strip()
    if total is None:
        raise RuntimeError(f"no callgrind total in {path}")
    return Profile(total, trigger, edges)


def callgrind(binary, files, env=None, timeout=None, dump_after=None):
    """The run of binary under callgrind in a folder of its own holding
    files, so that many can run at once: its dumps in order, the last one at
    its end (one dump unless dump_after names functions to dump after). None
    when the run takes longer than timeout seconds. The binary is copied in
    as "program", so that every program's name and its environment lie alike
    on its stack."""
    with tempfile.TemporaryDirectory(prefix="callgrind.") as folder:
        write_files(folder, files)
        program = os.path.join(folder, "program")
        shutil.copy2(binary, program)
        out = os.path.join(folder, "callgrind.out")
        argv = [shutil.which("valgrind"), "--tool=callgrind", f"--callgrind-out-file={out}", "--compress-strings=no",
                "--compress-pos=no"]
        if dump_after:
            argv.append(f"--dump-after={dump_after}")
        try:
            run_quietly(argv + [program], folder, env, timeout)
        except subprocess.TimeoutExpired:
            return None
        parts = sorted((int(name.rsplit(".", 1)[1]) for name in os.listdir(folder)
                        if name.startswith("callgrind.out.")))
        return [parse_profile(f"{out}.{n}") for n in parts] + [parse_profile(out)]


def instructions(binary, files, timeout=None, env=None):
    """Instructions of the whole process, start-up included, and its profile;
    (None, None) when the run takes longer than timeout seconds."""
    dumps = callgrind(binary, files, env, timeout)
    return (None, None) if dumps is None else (dumps[-1].total, dumps[-1])
