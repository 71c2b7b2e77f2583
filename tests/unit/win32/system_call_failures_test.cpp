// Every entry of the Win32 system-call table failed on every call a run
// makes of it, once (that call only) and for good (that call and every later
// one). A task's file calls, the cut back after a short write and the
// start-up run in this process; the calls made as the image loads, Ctrl-C
// before the start-up, with the main thread running the program's code or
// waiting inside the system, and the report and exit of a failed run, run in
// a child process of this program, whose exit status, report and calls are
// checked. The table's list of names drives it all, and an entry that no
// sweep fails is an error of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame.h"
#include "lines.h"
#include "numbers.h"
#include "platform/platform.h"
#include "platform/win32/system_calls.h"
#include "run.h"
#include "short_texts.h"
#include "temp_folder.h"

using taskio::TaskFile;
using taskio::platform::win32::systemCallCount;
using taskio::platform::win32::systemCallNames;
using taskio::platform::win32::SystemCalls;
using taskio::platform::win32::systemCalls;
using testing_support::asWorkingFolder;
using testing_support::stringOf;
using testing_support::TempFolder;
using testing_support::textOf;

namespace {

enum Entry : std::size_t {
#define TASKIO_TEST_ENTRY(name, function) name##_,
    TASKIO_WIN32_SYSTEM_CALLS(TASKIO_TEST_ENTRY)
#undef TASKIO_TEST_ENTRY
};

using Counts = std::array<int, systemCallCount>;

// The call to fail, and how.
constinit struct Injection {
    std::size_t entry = systemCallCount;  // none
    int failAt = 0;                       // 1-based among the calls of that entry
    bool persistent = false;              // every later call of it fails too
    DWORD error = 0;
    int shortWriteAt = 0;  // the WriteFile call that passes on half its bytes; 0 for none
    bool child = false;    // a child run: every call not failed is made for real
    Counts calls{};
} injection{};

constinit SystemCalls realCalls{};

// In this process the calls that would install handlers or stop, resume or
// end a thread or the process are not made; they succeed.
bool madeForReal(std::size_t entry) {
    return injection.child || (entry != setUnhandledExceptionFilter_ && entry != setConsoleCtrlHandler_ &&
                               entry != suspendThread_ && entry != getThreadContext_ && entry != setThreadContext_ &&
                               entry != resumeThread_ && entry != terminateProcess_);
}

// The calls of a child run, on its standard error just before it ends.
void writeCounts() {
    std::string text = "calls";
    for (int count : injection.calls) text += " " + std::to_string(count);
    text += "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

template <class Function>
struct Hook;

template <class R, class... A>
struct Hook<R(WINAPI*)(A...)> {
    template <std::size_t entry>
    static R failed() {
        if constexpr (entry == createFile_ || entry == getStdHandle_)
            return INVALID_HANDLE_VALUE;
        else if constexpr (entry == setFilePointer_)
            return INVALID_SET_FILE_POINTER;
        else if constexpr (entry == suspendThread_ || entry == resumeThread_)
            return static_cast<DWORD>(-1);
        else if constexpr (!std::is_void_v<R>)
            return R{};  // FALSE, NULL, FILE_TYPE_UNKNOWN
    }

    template <std::size_t entry, auto member>
    static R WINAPI call(A... args) {
        const int seen = ++injection.calls[entry];
        if constexpr (entry == writeFile_) {
            if (seen == injection.shortWriteAt) {
                auto [file, from, size, written, overlapped] = std::tuple<A...>(args...);
                return realCalls.writeFile(file, from, size / 2, written, overlapped);
            }
        }
        const bool failing = injection.entry == entry &&
                             (seen == injection.failAt || (injection.persistent && seen > injection.failAt));
        if (!failing) {
            if constexpr (entry == terminateProcess_) writeCounts();
            if (madeForReal(entry)) return (realCalls.*member)(args...);
            if constexpr (std::is_same_v<R, BOOL>)
                return TRUE;
            else if constexpr (!std::is_void_v<R>)
                return R{};
            else
                return;
        }
        // A handle is gone after CloseHandle, whatever it returns.
        if constexpr (entry == closeHandle_) (realCalls.*member)(args...);
        if constexpr (entry == readFile_ || entry == writeFile_) *std::get<3>(std::tuple<A...>(args...)) = 0;
        SetLastError(injection.error);
        return failed<entry>();
    }
};

// Every entry of the table goes through its hook.
void hookEveryEntry() {
    realCalls = systemCalls;
#define TASKIO_TEST_HOOK(name, function) \
    systemCalls.name = Hook<decltype(SystemCalls::name)>::call<name##_, &SystemCalls::name>;
    TASKIO_WIN32_SYSTEM_CALLS(TASKIO_TEST_HOOK)
#undef TASKIO_TEST_HOOK
}

class Win32SystemCallFailures : public ::testing::Test {
protected:
    void SetUp() override {
        hookEveryEntry();
        taskio::pendingIoError = 0;
    }
    void TearDown() override {
        systemCalls = realCalls;
        injection = Injection{};
        taskio::pendingIoError = 0;
    }
};

std::string callName(std::size_t entry, int n, bool persistent) {
    return std::string(systemCallNames[entry]) + " call " + std::to_string(n) + (persistent ? " and after" : " only");
}

// Persistent errors and the code each leaves where a failed open or read
// reports its error.
const struct {
    DWORD error;
    std::uint16_t code;
} errors[] = {{ERROR_READ_FAULT, 161}, {ERROR_DISK_FULL, 101}, {ERROR_ACCESS_DENIED, 5}};

// ---- A task in this process -------------------------------------------

struct Outcome {
    std::uint16_t code = 0;
    std::vector<std::string> values;           // what was read
    std::map<std::string, std::string> files;  // every file afterwards
};

const std::string oldOutput(1000, 'o');

std::string pattern(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// A run as a program makes it, each operation checked at once: an input of
// several blocks read by lines and numbers, an existing output emptied and
// written in three blocks and a tail, a new output of one block and a tail.
Outcome runTask() {
    TempFolder dir{asWorkingFolder};
    dir.write("in.txt", "first line\r\n" + std::string(300, 'x') + "\n  -17 $1F\r\n" + std::string(250, ' ') + "42");
    dir.write("out.txt", oldOutput);

    Outcome outcome;
    auto failed = [&] {
        outcome.code = taskio::pendingIoError;
        taskio::pendingIoError = 0;
        return outcome.code != 0;
    };
    TaskFile in, out, fresh;
    auto finish = [&] {
        // A run that stops ends its process, which lets its files go
        // without passing on what is pending: so does this one.
        for (TaskFile* file : {&in, &out, &fresh})
            if (file->state != taskio::FileState::closed) ::CloseHandle(reinterpret_cast<HANDLE>(file->handle));
        for (const char* name : {"in.txt", "out.txt", "new.txt"})
            if (dir.exists(name)) outcome.files[name] = dir.read(name);
        return outcome;
    };

    taskio::bindFile(in, textOf("in.txt"));
    taskio::openInput(in);
    if (failed()) return finish();
    taskio::ShortText line;
    taskio::readLine(in, line);
    if (failed()) return finish();
    outcome.values.push_back(stringOf(line));
    taskio::skipLine(in);
    if (failed()) return finish();
    taskio::skipLine(in);
    if (failed()) return finish();
    for (int i = 0; i < 3; ++i) {
        std::int32_t value = taskio::readInteger(in);
        if (failed()) return finish();
        outcome.values.push_back(std::to_string(value));
    }
    taskio::closeFile(in);
    if (failed()) return finish();

    taskio::bindFile(out, textOf("out.txt"));
    taskio::openOutput(out);
    if (failed()) return finish();
    for (int i = 0; i < 4; ++i) {
        taskio::writeText(200, out, textOf(pattern(200)));
        if (failed()) return finish();
    }
    taskio::closeFile(out);
    if (failed()) return finish();

    taskio::bindFile(fresh, textOf("new.txt"));
    taskio::openOutput(fresh);
    if (failed()) return finish();
    taskio::writeInteger(300, fresh, 7);
    if (failed()) return finish();
    taskio::closeFile(fresh);
    if (failed()) return finish();
    return finish();
}

// The file as it was, whole blocks of what an undisturbed run writes, or
// all of it.
void expectWholeBlocks(const Outcome& got, const Outcome& clean, const std::string& name, const std::string& what) {
    auto it = got.files.find(name);
    if (name == "new.txt" && it == got.files.end()) return;  // not reached, or its open failed
    ASSERT_NE(it, got.files.end()) << what << ": " << name << " is gone";
    const std::string& bytes = it->second;
    if (name == "out.txt" && bytes == oldOutput) return;  // not yet emptied
    const std::string& full = clean.files.at(name);
    if (bytes == full) return;  // closed before the failure
    EXPECT_TRUE(bytes.size() % 256 == 0 && full.compare(0, bytes.size(), bytes) == 0)
        << what << ": " << name << " holds " << bytes.size() << " bytes, not whole blocks of its output";
}

// The entries a clean run of a scenario calls.
std::vector<std::size_t> calledIn(const Counts& calls) {
    std::vector<std::size_t> entries;
    for (std::size_t entry = 0; entry < systemCallCount; ++entry)
        if (calls[entry] > 0) entries.push_back(entry);
    return entries;
}

TEST_F(Win32SystemCallFailures, EveryCallOfATaskFailedInTurn) {
    const Outcome clean = runTask();
    ASSERT_EQ(clean.code, 0);
    ASSERT_EQ(clean.values, (std::vector<std::string>{"first line", "-17", "31", "42"}));
    ASSERT_EQ(clean.files.at("out.txt"), pattern(200) + pattern(200) + pattern(200) + pattern(200));
    ASSERT_EQ(clean.files.at("new.txt"), std::string(299, ' ') + "7");
    const Counts cleanCalls = injection.calls;
    for (std::size_t entry : {createFile_, readFile_, writeFile_, closeHandle_, getFileType_})
        ASSERT_GT(cleanCalls[entry], 0) << systemCallNames[entry] << " is not exercised";

    for (std::size_t entry : calledIn(cleanCalls)) {
        for (int n = 1; n <= cleanCalls[entry]; ++n) {
            for (bool persistent : {false, true}) {
                for (const auto& [error, code] : errors) {
                    const std::string what = callName(entry, n, persistent) + " failing with " + std::to_string(error);
                    injection = Injection{.entry = entry, .failAt = n, .persistent = persistent, .error = error};
                    const Outcome failed = runTask();
                    // A failed close or type query is no error of the run:
                    // the bytes were passed on, and a file whose type is
                    // not known is written as a disk file.
                    if (entry == closeHandle_ || entry == getFileType_) {
                        EXPECT_EQ(failed.code, 0) << what;
                        EXPECT_EQ(failed.values, clean.values) << what;
                        EXPECT_EQ(failed.files, clean.files) << what;
                        continue;
                    }
                    EXPECT_EQ(failed.code, entry == writeFile_ ? 101 : code) << what;
                    EXPECT_EQ(failed.files.at("in.txt"), clean.files.at("in.txt")) << what;
                    expectWholeBlocks(failed, clean, "out.txt", what);
                    expectWholeBlocks(failed, clean, "new.txt", what);
                }
            }
        }
    }
}

// The calls of the cut back after a short write.
const std::size_t cutBackCalls[] = {getFileType_, setFilePointer_, setEndOfFile_};

TEST_F(Win32SystemCallFailures, TheCutBackAfterAShortWriteFailedInTurn) {
    // The second block of out.txt comes up short: out.txt is cut back to
    // its first block.
    const std::string full = pattern(200) + pattern(200) + pattern(200) + pattern(200);
    injection = Injection{.shortWriteAt = 2};
    const Outcome clean = runTask();
    ASSERT_EQ(clean.code, 101);
    ASSERT_EQ(clean.files.at("out.txt"), full.substr(0, 256));
    const Counts cleanCalls = injection.calls;
    for (std::size_t entry : cutBackCalls) {
        ASSERT_GT(cleanCalls[entry], 0) << systemCallNames[entry] << " is not exercised";
        for (int n = 1; n <= cleanCalls[entry]; ++n) {
            for (bool persistent : {false, true}) {
                const std::string what = callName(entry, n, persistent);
                injection = Injection{.entry = entry,
                                      .failAt = n,
                                      .persistent = persistent,
                                      .error = ERROR_ACCESS_DENIED,
                                      .shortWriteAt = 2};
                const Outcome failed = runTask();
                EXPECT_EQ(failed.code, 101) << what;
                EXPECT_EQ(failed.files.count("new.txt"), 0u) << what;
                // A file whose type is not known is still cut back; where the
                // system refuses to move back or to cut, the half block the
                // short write passed on stays, and nothing after it.
                const bool refused = entry != getFileType_;
                EXPECT_EQ(failed.files.at("out.txt"), full.substr(0, refused ? 256 + 128 : 256)) << what;
            }
        }
    }
}

void noHook(std::uint16_t, const void*, bool) {}

TEST_F(Win32SystemCallFailures, EveryStartUpCallFailedInTurn) {
    ASSERT_EQ(taskio::platform::installExceptionHook(noHook), 0);
    const Counts cleanCalls = injection.calls;
    // The control handler was put in place as the image loaded: the child
    // runs fail that.
    for (std::size_t entry :
         {getModuleHandle_, setThreadStackGuarantee_, duplicateHandle_, setUnhandledExceptionFilter_})
        ASSERT_GT(cleanCalls[entry], 0) << systemCallNames[entry] << " is not exercised";
    ASSERT_EQ(cleanCalls[setConsoleCtrlHandler_], 0);
    for (std::size_t entry : calledIn(cleanCalls)) {
        for (int n = 1; n <= cleanCalls[entry]; ++n) {
            for (bool persistent : {false, true}) {
                const std::string what = callName(entry, n, persistent);
                injection = Injection{
                    .entry = entry, .failAt = n, .persistent = persistent, .error = ERROR_NOT_ENOUGH_MEMORY};
                const std::uint16_t code = taskio::platform::installExceptionHook(noHook);
                // The stack guarantee is looked up in kernel32 (the second
                // module handle) and is only an aid, and a replaced filter
                // reports nothing: the run goes on without either. Without
                // its own image or its thread handle the run cannot go on.
                const bool needed = (entry == getModuleHandle_ && n == 1) || entry == duplicateHandle_;
                EXPECT_EQ(code, needed ? ERROR_NOT_ENOUGH_MEMORY : 0) << what;
            }
        }
    }
}

// ---- Runs in a child process ------------------------------------------

const char* const childVariable = "TASKIO_WIN32_SWEEP_CHILD";

enum class Scenario { ctrlCBeforeStartUp, ctrlCWhileRunning, ctrlCWhileWaiting, failedRun, failedRunBesideAThread };
// Those swept with every call failed.
constexpr Scenario sweptScenarios[] = {Scenario::ctrlCBeforeStartUp, Scenario::ctrlCWhileRunning,
                                       Scenario::ctrlCWhileWaiting, Scenario::failedRun};
const char* const scenarioNames[] = {"Ctrl-C before the start-up", "Ctrl-C while the main thread runs",
                                     "Ctrl-C while the main thread waits", "a failed run's report and exit",
                                     "a failed run beside a thread that ends later"};

// Where a thread of the run notes, in the working folder, that it ended.
const char* const threadEndedMark = "thread-ended";

// The report's third line: the frame a child run sets up with.
[[gnu::noinline]] void childFrame() { asm volatile(""); }

volatile std::uint32_t spinning = 0;

DWORD WINAPI pressCtrlC(LPVOID delay) {
    ::Sleep(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(delay)));
    taskio::platform::win32::onConsoleControl(CTRL_C_EVENT);
    return 0;
}

DWORD WINAPI endLater(LPVOID) {
    ::Sleep(50);
    ::CloseHandle(
        ::CreateFileA(threadEndedMark, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return 0;
}

[[noreturn]] void runChildScenario(Scenario scenario) {
    if (scenario == Scenario::ctrlCBeforeStartUp) {
        // Handled before the start-up, which then ends the run.
        HANDLE pressed = ::CreateThread(nullptr, 0, pressCtrlC, nullptr, 0, nullptr);
        ::WaitForSingleObject(pressed, INFINITE);
    }
    // The report reaches the parent through this process's standard output.
    taskio::setUpRun(reinterpret_cast<const void*>(&childFrame));
    if (scenario == Scenario::failedRunBesideAThread) ::CreateThread(nullptr, 0, endLater, nullptr, 0, nullptr);
    if (scenario == Scenario::failedRun || scenario == Scenario::ctrlCBeforeStartUp ||
        scenario == Scenario::failedRunBesideAThread) {
        TaskFile missing;
        taskio::bindFile(missing, textOf("missing.txt"));
        taskio::openInput(missing);
        taskio::checkIo();
    } else if (scenario == Scenario::ctrlCWhileRunning) {
        ::CreateThread(nullptr, 0, pressCtrlC, reinterpret_cast<LPVOID>(std::uintptr_t{0}), 0, nullptr);
        for (;;) spinning = spinning + 1;
    } else if (scenario == Scenario::ctrlCWhileWaiting) {
        // A pipe whose writer never writes: the read waits inside the system.
        HANDLE reader = nullptr, writer = nullptr;
        ::CreatePipe(&reader, &writer, nullptr, 0);
        ::CreateThread(nullptr, 0, pressCtrlC, reinterpret_cast<LPVOID>(std::uintptr_t{300}), 0, nullptr);
        std::uint8_t byte;
        std::uint32_t got = 0;
        taskio::platform::readBlock(reinterpret_cast<taskio::platform::Handle>(reader), &byte, 1, got);
    }
    ::ExitProcess(99);  // the run was to have ended
}

// The plan of a child run: its scenario, and the call to fail. It is read,
// and every entry of the table hooked, as the image loads, before the
// layer's own calls at load, which are failed as well.
constinit int childScenario = -1;

void NTAPI readChildPlan(PVOID, DWORD reason, PVOID) {
    char plan[128];
    if (reason != DLL_PROCESS_ATTACH || ::GetEnvironmentVariableA(childVariable, plan, sizeof plan) == 0) return;
    int scenario = 0, persistent = 0;
    unsigned entry = 0, failAt = 0;
    unsigned long error = 0;
    if (std::sscanf(plan, "%d %u %u %d %lu", &scenario, &entry, &failAt, &persistent, &error) != 5) return;
    hookEveryEntry();
    injection = Injection{.entry = entry,
                          .failAt = static_cast<int>(failAt),
                          .persistent = persistent != 0,
                          .error = error,
                          .child = true};
    childScenario = scenario;
}

// The image's TLS callbacks run in the order of their sections' names: this
// one before the layer's (.CRT$XLB).
[[gnu::section(".CRT$XLAB"), gnu::used]] PIMAGE_TLS_CALLBACK childPlanCallback = readChildPlan;

TEST(Win32SweepChild, Run) {
    char plan[128];
    if (::GetEnvironmentVariableA(childVariable, plan, sizeof plan) == 0)
        GTEST_SKIP() << "runs only as a child of the Win32 system-call sweep";
    ASSERT_GE(childScenario, 0) << "the plan \"" << plan << "\" was not read as the image loaded";
    runChildScenario(static_cast<Scenario>(childScenario));
}

struct ChildEnd {
    DWORD status = 0;
    bool threadEnded = false;  // a thread of the run ended before the process did
    std::string out;           // the child's standard output: what the test framework printed, then any report
    std::optional<Counts> calls;
};

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

ChildEnd runChild(Scenario scenario, std::size_t entry, int failAt, bool persistent, DWORD error) {
    TempFolder dir{asWorkingFolder};
    HANDLE in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(dir.pathOf("out.txt"), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(dir.pathOf("err.txt"), GENERIC_WRITE, CREATE_ALWAYS);
    char plan[128];
    std::snprintf(plan, sizeof plan, "%d %u %d %d %lu", static_cast<int>(scenario), static_cast<unsigned>(entry),
                  failAt, persistent ? 1 : 0, static_cast<unsigned long>(error));
    ::SetEnvironmentVariableA(childVariable, plan);
    char program[MAX_PATH];
    ::GetModuleFileNameA(nullptr, program, sizeof program);
    std::string command = std::string("\"") + program + "\" --gtest_filter=Win32SweepChild.Run";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &process);
    ::SetEnvironmentVariableA(childVariable, nullptr);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    ChildEnd end;
    if (!started) {
        ADD_FAILURE() << "CreateProcess failed with " << ::GetLastError();
        return end;
    }
    if (::WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ADD_FAILURE() << plan << ": the child did not end within 20 seconds";
    }
    ::GetExitCodeProcess(process.hProcess, &end.status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    end.out = dir.read("out.txt");
    end.threadEnded = dir.exists(threadEndedMark);
    std::stringstream calls(dir.read("err.txt"));
    std::string word;
    Counts counts{};
    if (calls >> word && word == "calls") {
        std::size_t read = 0;
        while (read < systemCallCount && calls >> counts[read]) ++read;
        if (read == systemCallCount) end.calls = counts;
    }
    return end;
}

// The run-time error report at the end of a child's standard output.
struct Report {
    unsigned code, failure, frame;
};
std::optional<Report> reportIn(const std::string& out) {
    const auto at = out.find("Runtime error ");
    if (at == std::string::npos) return std::nullopt;
    Report report{};
    unsigned again = 0;
    int length = 0;
    const std::string text = out.substr(at);
    if (std::sscanf(text.c_str(), "Runtime error %u at $%8X\r\n  $%8X\r\n  $%8X\r\n\r\n%n", &report.code,
                    &report.failure, &again, &report.frame, &length) != 4 ||
        again != report.failure || static_cast<std::size_t>(length) != text.size())
        return std::nullopt;
    return report;
}

bool inThisProgramsCode(unsigned address) {
    auto image = reinterpret_cast<const std::uint8_t*>(::GetModuleHandleA(nullptr));
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const auto start = reinterpret_cast<std::uintptr_t>(image) + headers->OptionalHeader.BaseOfCode;
    return address >= start && address < start + headers->OptionalHeader.SizeOfCode;
}

// What a child run must end with: its status, and whether its report says
// where the failure was (in this program's code), says it cannot tell
// (address 0), or is dropped.
enum class Where { inCode, unknown, noReport };

void expectChildEnd(const ChildEnd& end, DWORD status, Where where, const std::string& what) {
    EXPECT_EQ(end.status, status) << what << "\n" << end.out;
    auto report = reportIn(end.out);
    if (where == Where::noReport) {
        EXPECT_EQ(end.out.find("Runtime error"), std::string::npos) << what << ": a report arrived\n" << end.out;
        return;
    }
    ASSERT_TRUE(report) << what << ": no well-formed report at the end of\n" << end.out;
    EXPECT_EQ(report->code, status) << what;
    EXPECT_EQ(report->frame, reinterpret_cast<std::uintptr_t>(&childFrame)) << what;
    if (where == Where::unknown)
        EXPECT_EQ(report->failure, 0u) << what;
    else
        EXPECT_TRUE(inThisProgramsCode(report->failure)) << what << ": failure address " << std::hex << report->failure;
}

// The entries each child run fails: those no run in this process calls, or
// that a run calls as the image loads.
const std::size_t childEntries[] = {setConsoleCtrlHandler_, isLastThread_,     suspendThread_,
                                    getThreadContext_,      setThreadContext_, resumeThread_,
                                    getStdHandle_,          writeFile_,        terminateProcess_};

struct ChildOutcome {
    DWORD status;
    Where where;
};

// What a child run ends with when the call fails: a report that cannot be
// written is dropped; a main thread that cannot be stopped or looked at
// leaves no address to report; a control handler that can be put in place
// neither as the image loads nor at start-up leaves the run without it, and
// the start-up ends it with the error's code; anything else changes nothing.
ChildOutcome outcomeAfter(std::size_t entry, bool persistent, ChildOutcome clean) {
    if (entry == getStdHandle_ || entry == writeFile_) return {clean.status, Where::noReport};
    if (entry == suspendThread_ || entry == getThreadContext_) return {clean.status, Where::unknown};
    if (entry == setConsoleCtrlHandler_ && persistent)
        return {taskio::platform::win32::codeFromError(ERROR_INVALID_HANDLE), Where::inCode};
    return clean;
}

void sweepChild(Scenario scenario, DWORD status) {
    const std::string name = scenarioNames[static_cast<int>(scenario)];
    const ChildEnd clean = runChild(scenario, systemCallCount, 0, false, 0);
    expectChildEnd(clean, status, Where::inCode, name);
    ASSERT_TRUE(clean.calls) << name << ": the child's calls did not arrive";
    for (std::size_t entry : childEntries) {
        if ((*clean.calls)[entry] == 0) continue;
        for (int n = 1; n <= (*clean.calls)[entry]; ++n) {
            for (bool persistent : {false, true}) {
                const std::string what = name + ", " + callName(entry, n, persistent);
                const ChildEnd end = runChild(scenario, entry, n, persistent, ERROR_INVALID_HANDLE);
                const ChildOutcome expected = outcomeAfter(entry, persistent, {status, Where::inCode});
                expectChildEnd(end, expected.status, expected.where, what);
            }
        }
    }
}

TEST_F(Win32SystemCallFailures, CtrlCBeforeTheStartUpWithEveryCallFailed) {
    sweepChild(Scenario::ctrlCBeforeStartUp, 217);
}

TEST_F(Win32SystemCallFailures, CtrlCWhileTheMainThreadRunsWithEveryCallFailed) {
    sweepChild(Scenario::ctrlCWhileRunning, 217);
}

TEST_F(Win32SystemCallFailures, CtrlCWhileTheMainThreadWaitsWithEveryCallFailed) {
    sweepChild(Scenario::ctrlCWhileWaiting, 217);
}

TEST_F(Win32SystemCallFailures, TheReportAndExitOfAFailedRunWithEveryCallFailed) { sweepChild(Scenario::failedRun, 2); }

TEST_F(Win32SystemCallFailures, TheEndWaitsForAThreadStartedSinceTheImageLoaded) {
    // The run fails at once, beside a thread that notes its end 50 ms
    // later: the process ends after it, unless the system cannot say whether
    // threads are left.
    const std::string name = scenarioNames[static_cast<int>(Scenario::failedRunBesideAThread)];
    const ChildEnd clean = runChild(Scenario::failedRunBesideAThread, systemCallCount, 0, false, 0);
    expectChildEnd(clean, 2, Where::inCode, name);
    EXPECT_TRUE(clean.threadEnded) << name;
    const ChildEnd untold = runChild(Scenario::failedRunBesideAThread, isLastThread_, 1, true, ERROR_INVALID_HANDLE);
    expectChildEnd(untold, 2, Where::inCode, name + ", " + callName(isLastThread_, 1, true));
    EXPECT_FALSE(untold.threadEnded) << name << ", " << callName(isLastThread_, 1, true);
}

TEST_F(Win32SystemCallFailures, NoEntryIsLeftOut) {
    // The entries each sweep above fails, from the clean runs it starts from.
    std::array<bool, systemCallCount> failed{};
    auto add = [&](const Counts& calls, const std::vector<std::size_t>& chosen) {
        for (std::size_t entry : chosen)
            if (calls[entry] > 0) failed[entry] = true;
    };
    std::vector<std::size_t> every;
    for (std::size_t entry = 0; entry < systemCallCount; ++entry) every.push_back(entry);
    injection = Injection{};
    runTask();
    add(injection.calls, every);
    injection = Injection{.shortWriteAt = 2};
    runTask();
    add(injection.calls, std::vector<std::size_t>(std::begin(cutBackCalls), std::end(cutBackCalls)));
    injection = Injection{};
    ASSERT_EQ(taskio::platform::installExceptionHook(noHook), 0);
    add(injection.calls, every);
    for (Scenario scenario : sweptScenarios) {
        const ChildEnd clean = runChild(scenario, systemCallCount, 0, false, 0);
        ASSERT_TRUE(clean.calls) << scenarioNames[static_cast<int>(scenario)];
        add(*clean.calls, std::vector<std::size_t>(std::begin(childEntries), std::end(childEntries)));
    }
    for (std::size_t entry = 0; entry < systemCallCount; ++entry)
        EXPECT_TRUE(failed[entry]) << systemCallNames[entry] << " is failed by no sweep";
}

}  // namespace
