#!/usr/bin/env python3
"""The page in a browser, beside the native programs on the same files.

Debian's chromium, headless, driven through chromium-driver, loads the page
from a loopback server of this test's own. Every program runs, through
window.taskPrograms.run, on each case of its family's table, and the native
program on a copy of the same files: the exit status, standard output and
every file left must be the same bytes, but for a report's addresses. Those
are the module's: offsets in its code section, the main routine's return
point the same in every report of a program, and the report the same bytes
as the node runner's (cmake/wasi-run) on the same files. Two runs asked for
at once run one after the other. Through the page's own buttons, each
program runs on its example folder, a few cases are added as files are and
one is typed in: what the page shows must be what examples/run shows of the
native program, and what it offers for download the files themselves. A
long run stopped with the Stop button ends with 217 and its report. A
screenshot of the page after a run is left where --screenshot says.

Exit status 77, after a line that says what is not installed, when chromium,
its driver or selenium is missing.
"""
import argparse
import base64
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIPPED = 77

ALL_BYTES = bytes(range(256))

# The cases of each family: a name and the files of the folder. Each runs
# on every program of its family.
POBEDA_CASES = [
    ("lines ended by CR LF", {"pobeda.in": b"5 3\r\n8 9\r\n"}),
    ("a CR alone, a tab, words after the fourth number", {"pobeda.in": b"\t16\r20 9\n9 and then words\r\n"}),
    ("byte 26 ends the input", {"pobeda.in": b"1 2\x1a3 4"}),
    ("hexadecimal, binary and octal numbers", {"pobeda.in": b"$7F 0x10 %101 &17"}),
    ("a sum that wraps at 16 bits", {"pobeda.in": b"-20000 -20000 -20000 -20000"}),
    ("an empty file", {"pobeda.in": b""}),
    ("an existing output replaced", {"pobeda.in": b"9901 9901 0 0", "pobeda.out": ALL_BYTES}),
    ("a missing input", {}),
    ("a missing input beside an existing output", {"pobeda.out": b"old\r\n"}),
    ("a bad number", {"pobeda.in": b"12abc 1 2 3"}),
    ("a number beyond 32 bits", {"pobeda.in": b"1 2147483648 3 4", "pobeda.out": b"kept"}),
    ("a negative root", {"pobeda.in": b"3 -2 5 1"}),
    ("a negative root in 16 bits alone", {"pobeda.in": b"20000 20000 20000 20000", "pobeda.out": ALL_BYTES}),
]

WORKED_SIX = b"6\r\nIvanov 1\r\nPetrov 2\r\nSidorov 1\r\nKozlov 2\r\nOrlov 3\r\nBelov 3\r\n"
MANY = b"300\r\n" + b"".join(b"Participant %d school %d\r\n" % (i, (i * 7919) % 97) for i in range(300))
SCHOOLS_CASES = [
    ("the worked six", {"schools.in": WORKED_SIX}),
    ("CR, LF and CR LF mixed, no line end at the end", {"schools.in": b"6\rA 1\nB 2\r\nC 1\n\rD 2\r\nE 3\nF 3"}),
    ("a short file: fewer lines than its count", {"schools.in": b"5\r\nA 1\r\nB 2\r\n"}),
    ("byte 26 ends the input", {"schools.in": b"3\r\nA 1\r\nB 2\x1aC 3\r\n"}),
    ("four and five sharers, 007 and 7, empty numbers",
     {"schools.in": b"12\r\n" + b"a 4\r\n" * 4 + b"b 5\r\n" * 5 + b"c 007\r\nd 7\r\nno digits\r\n"}),
    ("a line longer than 255 bytes", {"schools.in": b"2\r\n" + b"x" * 250 + b"12345678\r\n7\r\n"}),
    ("bytes above 127", {"schools.in": b"2\r\n\xc8\xe2\xe0\xed\xee\xe2 12\r\n\xcf\xe5\xf2\xf0\xee\xe2 3\xff4\r\n"}),
    ("a count of 0", {"schools.in": b"0\r\nA 1\r\n"}),
    ("a negative count", {"schools.in": b"-3\r\nA 1\r\n"}),
    ("a count that wraps at 16 bits", {"schools.in": b"65539\r\n1\r\n2\r\n3\r\n"}),
    ("300 participants", {"schools.in": MANY}),
    ("an empty file", {"schools.in": b""}),
    ("a missing input", {}),
    ("a missing input beside an existing output", {"schools.out": b"old\r\n"}),
    ("a bad count beside an existing output", {"schools.in": b"many\r\nA 1\r\n", "schools.out": b"old\r\n"}),
]

SCRATCH_CASES = [
    ("no file", {}),
    ("task files it leaves alone", {"pobeda.in": b"1 2 3 4", "schools.out": b"old\r\n"}),
]

CASES = {"pobeda": POBEDA_CASES, "schools": SCHOOLS_CASES, "scratch": SCRATCH_CASES}

# The cases also run through the page's buttons, each added as files are.
ADDED_CASES = [
    ("schools", "CR, LF and CR LF mixed, no line end at the end"),
    ("pobeda", "an existing output replaced"),
    ("pobeda", "a negative root in 16 bits alone"),
]

REPORT = re.compile(rb"Runtime error (\d+) at \$([0-9A-F]{8})\r\n  \$\2\r\n  \$([0-9A-F]{8})\r\n\r\n")
ADDRESS = re.compile(r"\$[0-9A-F]{8}")

# The page's runs of a list of cases, one after another as the page runs
# them; the bytes go both ways in base64.
RUN_ALL = """
const [cases, done] = arguments;
const decoded = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
const encoded = (bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(text);
};
(async () => {
  const results = [];
  for (const { program, files } of cases) {
    const given = Object.fromEntries(Object.entries(files).map(([name, text]) => [name, decoded(text)]));
    const { status, stdout, files: left } = await window.taskPrograms.run(program, given);
    const bytes = stdout instanceof Uint8Array && Object.values(left).every((file) => file instanceof Uint8Array);
    results.push({ status, bytes, stdout: encoded(stdout),
                   files: Object.fromEntries(Object.entries(left).map(([name, file]) => [name, encoded(file)])) });
  }
  return results;
})().then(done, (error) => done(String(error && error.stack || error)));
"""

# Two runs asked for at once: the second waits until the first has ended.
ONE_AT_A_TIME = """
const done = arguments[0];
const order = [];
const asked = (which, input) => window.taskPrograms.run('pobeda', {'pobeda.in': input},
    { started: () => order.push(`${which} started`) }).then((result) => order.push(`${which} ended ${result.status}`));
const long = new Uint8Array(8 << 20).fill(32);
Promise.all([asked('first', long), asked('second', new TextEncoder().encode('1 2 3 4'))])
  .then(() => done(order), (error) => done([String(error)]));
"""

# The bytes of every file the page offers for download.
DOWNLOADS = """
const done = arguments[0];
Promise.all([...document.querySelectorAll('#downloads a')].map(async (link) => {
  const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return [link.download, btoa(text)];
})).then((pairs) => done(Object.fromEntries(pairs)), (error) => done(String(error)));
"""


def family_of(program):
    return program.split("-")[0]


def write_folder(folder, files):
    os.makedirs(folder)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)


def folder_files(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            files[name] = file.read()
    return files


def run_native(program, folder):
    """Status, standard output and files of a native run in the folder."""
    done = subprocess.run([program], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60)
    return {"status": done.returncode, "stdout": done.stdout, "files": folder_files(folder)}


def code_section_size(module):
    """The size of the contents of a module's code section."""
    with open(module, "rb") as file:
        data = file.read()
    at = 8
    while at < len(data):
        section = data[at]
        at += 1
        size = shift = 0
        while True:
            byte = data[at]
            at += 1
            size |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                break
        if section == 10:
            return size
        at += size
    raise ValueError(f"{module} has no code section")


def shown(data):
    """Bytes or a text for a message, cut short."""
    return repr(data) if len(data) <= 120 else f"{data[:120]!r}... ({len(data)} in all)"


def difference(got, expected):
    """Where two texts or byte strings first differ, in a few words."""
    if not isinstance(got, (bytes, str)) or type(got) is not type(expected):
        return f"{got!r}, not {expected!r}"
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
    start = max(0, at - 40)
    return (f"{len(got)} against {len(expected)}, first apart at {at}: "
            f"{shown(got[start:at + 40])} where {shown(expected[start:at + 40])} was expected")


class Check:
    def __init__(self):
        self.failures = []

    def fail(self, what):
        self.failures.append(what)

    def equal(self, what, got, expected):
        if got != expected:
            self.fail(f"{what}: {difference(got, expected)}")


def compare_run(check, where, page, native):
    check.equal(f"{where}: exit status", page["status"], native["status"])
    if sorted(page["files"]) != sorted(native["files"]):
        check.fail(f"{where}: the page leaves the files {sorted(page['files'])}, the native program "
                   f"{sorted(native['files'])}")
    for name in sorted(set(page["files"]) & set(native["files"])):
        check.equal(f"{where}: {name}", page["files"][name], native["files"][name])
    if not native["stdout"]:
        check.equal(f"{where}: standard output", page["stdout"], b"")
        return
    expected = REPORT.fullmatch(native["stdout"])
    got = REPORT.fullmatch(page["stdout"])
    if not expected:
        check.fail(f"{where}: the native program printed no report but {shown(native['stdout'])}")
    elif not got:
        check.fail(f"{where}: the page printed no report but {shown(page['stdout'])}")
    elif got.group(1) != expected.group(1):
        check.fail(f"{where}: the page reports {got.group(1)}, natively {expected.group(1)}")


def start_server(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    # Nothing reaches for the network: the page and its modules come from
    # the loopback server alone.
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1100,1500", f"--user-data-dir={tempfile.mkdtemp(dir=work)}"):
        options.add_argument(flag)
    # Chromium's own sandbox refuses to run as root.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_script_timeout(300)
    return driver


def wait_for(what, condition, timeout=60):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.01)


class Page:
    """The page's own buttons, as a user presses them."""

    def __init__(self, driver):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select

        self.driver = driver
        self.by_id = lambda id: driver.find_element(By.ID, id)
        self.select = lambda name: Select(self.by_id("program")).select_by_value(name)
        self.cards = lambda: len(driver.find_elements(By.CSS_SELECTOR, "#files .file"))

    def run(self, program, prepare, stop_when_running=False):
        """Chooses the program, empties the folder, prepares it and runs
        the program; what the page then shows."""
        self.select(program)
        self.by_id("empty").click()
        prepare()
        runs = self.by_id("listing").get_attribute("data-runs")
        self.by_id("run").click()
        if stop_when_running:
            wait_for(f"{program} to start", lambda: self.by_id("state").text.endswith("is running"))
            self.by_id("stop").click()
        wait_for(f"the run of {program}", lambda: self.by_id("listing").get_attribute("data-runs") != runs)
        return self.by_id("listing").get_attribute("textContent")

    def put_example(self, count):
        if count:
            self.by_id("example").click()
            wait_for("the example", lambda: self.cards() == count)

    def add_files(self, paths):
        self.by_id("add-files").send_keys("\n".join(paths))
        wait_for("the files added", lambda: self.cards() == len(paths))

    def type_file(self, button, text, line_ends):
        """Makes the family's task file with the button and types the text."""
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select

        self.by_id(button).click()
        card = wait_for("the new file", lambda: self.driver.find_elements(By.CSS_SELECTOR, "#files .file"))[0]
        Select(card.find_element(By.CSS_SELECTOR, ".line-ends")).select_by_value(line_ends)
        card.find_element(By.CSS_SELECTOR, "textarea").send_keys(text)

    def downloads(self):
        offered = self.driver.execute_async_script(DOWNLOADS)
        if isinstance(offered, str):
            raise RuntimeError(offered)
        return {name: base64.b64decode(data) for name, data in offered.items()}


def examples_run(script, program, folder):
    """What examples/run shows of the native program on the folder."""
    done = subprocess.run([script, program, folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, LC_ALL="C"), timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"examples/run {program} {folder} failed: {done.stderr.decode()}")
    return done.stdout.decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", required=True, help="the page's folder, as installed")
    parser.add_argument("--native", required=True, help="the native programs")
    parser.add_argument("--modules", required=True, help="the modules the page's are copies of")
    parser.add_argument("--programs", required=True, help="the programs, separated by commas")
    parser.add_argument("--runner", required=True, help="cmake/wasi-run")
    parser.add_argument("--examples", required=True, help="the example folders, with examples/run")
    parser.add_argument("--work", required=True, help="a folder of the test's own, emptied first")
    parser.add_argument("--screenshot", required=True, help="where the screenshot goes")
    args = parser.parse_args()
    programs = args.programs.split(",")

    for tool, package in (("chromium", "chromium"), ("chromedriver", "chromium-driver")):
        if not shutil.which(tool):
            print(f"{tool} is not installed (Debian package {package}): the page is not tested in a browser")
            return SKIPPED
    try:
        import selenium  # noqa: F401
    except ImportError:
        print(f"selenium is not installed for {sys.executable} (Debian package python3-selenium): "
              "the page is not tested in a browser")
        return SKIPPED

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    started = time.monotonic()
    check = Check()

    # The table, natively, each case in a folder of its own.
    table = []
    for program in programs:
        for name, files in CASES[family_of(program)]:
            folder = os.path.join(args.work, "native", f"{program} {len(table)}")
            write_folder(folder, files)
            table.append({"program": program, "case": name, "files": files,
                          "native": run_native(os.path.join(args.native, program), folder)})

    # The same reports from the node runner, a program's in one process.
    runner_reports = {}
    for program in programs:
        failing = [i for i, run in enumerate(table) if run["program"] == program and run["native"]["stdout"]]
        if not failing:
            continue
        command = [args.runner]
        for i in failing:
            folder = os.path.join(args.work, "runner", str(i))
            write_folder(folder, table[i]["files"])
            command += ["--in", folder]
        done = subprocess.run(command + [os.path.join(args.modules, program)], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, timeout=120)
        reports = [match.group(0) for match in REPORT.finditer(done.stdout)]
        if b"".join(reports) != done.stdout or len(reports) != len(failing):
            check.fail(f"{program} under the node runner printed {shown(done.stdout)}, "
                       f"not one report for each of {len(failing)} failing runs")
            continue
        runner_reports.update(zip(failing, reports))

    server = start_server(args.page)
    driver = start_browser(args.work)
    try:
        driver.get(f"http://127.0.0.1:{server.server_port}/index.html")
        wait_for("the page", lambda: driver.execute_script("return document.body.dataset.ready") == "yes")
        browser_started = time.monotonic()

        cases = [{"program": run["program"],
                  "files": {name: base64.b64encode(data).decode() for name, data in run["files"].items()}}
                 for run in table]
        results = driver.execute_async_script(RUN_ALL, cases)
        if isinstance(results, str):
            raise RuntimeError(f"window.taskPrograms.run failed: {results}")
        frames = {}
        for i, (run, result) in enumerate(zip(table, results)):
            where = f"{run['program']} on {run['case']}"
            if not result["bytes"]:
                check.fail(f"{where}: the page's result holds something other than Uint8Arrays")
            page = {"status": result["status"], "stdout": base64.b64decode(result["stdout"]),
                    "files": {name: base64.b64decode(data) for name, data in result["files"].items()}}
            compare_run(check, where, page, run["native"])
            report = REPORT.fullmatch(page["stdout"])
            if not report:
                continue
            check.equal(f"{where}: the report beside the node runner's", page["stdout"],
                        runner_reports.get(i, b"(none)"))
            size = code_section_size(os.path.join(args.modules, run["program"]))
            failure, frame = int(report.group(2), 16), int(report.group(3), 16)
            if not 0 < failure < size or not 0 < frame < size:
                check.fail(f"{where}: the report's addresses {failure:08X} and {frame:08X} are not offsets in "
                           f"the module's code of {size} bytes")
            frames.setdefault(run["program"], set()).add(frame)
        for program, seen in sorted(frames.items()):
            if len(seen) != 1:
                check.fail(f"{program}: the main routine's return point differs between reports: {sorted(seen)}")
        order = driver.execute_async_script(ONE_AT_A_TIME)
        check.equal("two runs asked for at once", order,
                    ["first started", "first ended 0", "second started", "second ended 0"])
        scripted = time.monotonic()

        # Through the page's buttons: every program on its example folder,
        # then a few cases added as files, each beside examples/run.
        page = Page(driver)
        examples_script = os.path.join(args.examples, "run")
        for program in programs:
            family = family_of(program)
            source = os.path.join(args.examples, family)
            example = sorted(name for name in os.listdir(source) if not name.startswith("."))
            native_program = os.path.join(args.native, program)
            shown_here = page.run(program, lambda: page.put_example(len(example)))
            check.equal(f"{program} on its example, as the page shows it", shown_here,
                        examples_run(examples_script, native_program, source))
            folder = os.path.join(args.work, "examples", program)
            shutil.copytree(source, folder, ignore=shutil.ignore_patterns(".*"))
            offered, native = page.downloads(), run_native(native_program, folder)["files"]
            check.equal(f"{program} on its example, the files offered for download", sorted(offered), sorted(native))
            for name in sorted(set(offered) & set(native)):
                check.equal(f"{program} on its example, {name} as downloaded", offered[name], native[name])
        for family, name in ADDED_CASES:
            files = dict(CASES[family])[name]
            folder = os.path.join(args.work, "added", name)
            write_folder(folder, files)
            shown_here = page.run(family, lambda: page.add_files([os.path.join(folder, f) for f in sorted(files)]))
            expected = examples_run(examples_script, os.path.join(args.native, family), folder)
            check.equal(f"{family} on {name}, added as files, as the page shows it (addresses aside)",
                        ADDRESS.sub("$ADDRESS", shown_here), ADDRESS.sub("$ADDRESS", expected))
        # A task file typed in, its line ends CR LF.
        typed = "4\nIvanov 12\nPetrov 7\n\nSidorov 12"
        folder = os.path.join(args.work, "typed")
        write_folder(folder, {"schools.in": typed.replace("\n", "\r\n").encode()})
        shown_here = page.run("schools-nodedup-noeol", lambda: page.type_file("new-input", typed, "crlf"))
        check.equal("schools-nodedup-noeol on a typed schools.in, as the page shows it", shown_here,
                    examples_run(examples_script, os.path.join(args.native, "schools-nodedup-noeol"), folder))
        driver.execute_script("document.getElementById('run-section').scrollIntoView()")
        driver.save_screenshot(args.screenshot)
        print(f"the page after a run of schools-nodedup-noeol on a typed schools.in: {args.screenshot}")

        # A long run, stopped: 32 MiB of blanks before the numbers.
        big = os.path.join(args.work, "long", "pobeda.in")
        write_folder(os.path.dirname(big), {"pobeda.in": b" " * (32 << 20) + b"1 2 3 4"})
        shown_here = page.run("pobeda", lambda: page.add_files([big]), stop_when_running=True)
        frame = next(iter(frames.get("pobeda", {0})))
        expected = (f"exit status: 217\nstandard output:\nRuntime error 217 at $00000000^M$\n  $00000000^M$\n"
                    f"  ${frame:08X}^M$\n^M$\npobeda.in ({(32 << 20) + 7} bytes):\n")
        if not shown_here.startswith(expected) or "pobeda.out" in shown_here:
            check.fail(f"pobeda stopped while it computes: the page shows {shown_here[:400]!r}, "
                       f"not what begins {expected!r} with no pobeda.out")
        ended = time.monotonic()
    finally:
        driver.quit()
        server.shutdown()

    print(f"{len(table)} runs of the table; through the page's buttons {len(programs)} programs on their "
          f"examples, {len(ADDED_CASES)} cases added as files, one typed in and a stopped run. The native and "
          f"node runs and chromium's start took {browser_started - started:.1f} s, the table in the page "
          f"{scripted - browser_started:.1f} s, the buttons {ended - scripted:.1f} s")
    for failure in check.failures:
        print(failure)
    if check.failures:
        print(f"{len(check.failures)} differences")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
