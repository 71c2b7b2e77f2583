// The end of a run waits for the process's other threads, a Ctrl-C's above
// all, where the main thread was alone as the image loaded or the system is
// wine; the questions it asks of the system, failed through the Win32 table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/system_calls.h"
#include "platform/win32/threads.h"

using taskio::platform::win32::awaitBeingTheLastThread;
using taskio::platform::win32::noteWhetherTheEndAwaitsOthers;
using taskio::platform::win32::systemCalls;

namespace {

// A thread that ends once its event is set, or after its delay.
struct Helper {
    HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD delay;
    volatile LONG ended = 0;
    HANDLE thread;

    explicit Helper(DWORD delay) : delay(delay), thread(::CreateThread(nullptr, 0, run, this, 0, nullptr)) {}
    ~Helper() {
        ::SetEvent(release);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
        ::CloseHandle(release);
    }
    static DWORD WINAPI run(LPVOID self) {
        auto* helper = static_cast<Helper*>(self);
        ::WaitForSingleObject(helper->release, helper->delay);
        InterlockedExchange(&helper->ended, 1);
        return 0;
    }
};

// ntdll as Windows has it, without wine's version, and as wine has it.
FARPROC WINAPI withoutWine(HMODULE module, LPCSTR name) {
    return std::strcmp(name, "wine_get_version") == 0 ? nullptr : ::GetProcAddress(module, name);
}
INT_PTR WINAPI wineVersion() { return 0; }
FARPROC WINAPI withWine(HMODULE module, LPCSTR name) {
    if (std::strcmp(name, "wine_get_version") == 0) return wineVersion;
    return ::GetProcAddress(module, name);
}

class Win32Threads : public ::testing::Test {
protected:
    // This process is alone now, as a run's is when its image loads.
    void SetUp() override { noteWhetherTheEndAwaitsOthers(); }
    void TearDown() override {
        systemCalls = saved;
        noteWhetherTheEndAwaitsOthers();
    }
    taskio::platform::win32::SystemCalls saved = systemCalls;
};

TEST_F(Win32Threads, TheEndWaitsForAThreadStartedSinceTheImageLoaded) {
    for (auto system : {withoutWine, withWine}) {
        systemCalls.getProcAddress = system;
        noteWhetherTheEndAwaitsOthers();
        Helper helper(100);
        awaitBeingTheLastThread();
        EXPECT_EQ(helper.ended, 1) << (system == withWine ? "wine" : "Windows");
    }
}

TEST_F(Win32Threads, UnderWineTheEndWaitsForAThreadThereAsTheImageLoaded) {
    // A Ctrl-C's thread that wine made before the image had loaded.
    systemCalls.getProcAddress = withWine;
    Helper there(100);
    noteWhetherTheEndAwaitsOthers();
    awaitBeingTheLastThread();
    EXPECT_EQ(there.ended, 1);
}

TEST_F(Win32Threads, AThreadThatOutlivesTheLongestWaitIsLeftRunning) {
    Helper helper(INFINITE);
    awaitBeingTheLastThread();
    EXPECT_EQ(helper.ended, 0);
}

TEST_F(Win32Threads, OnWindowsNoThreadIsWaitedForWhereTheImageLoadedBesideOthers) {
    systemCalls.getProcAddress = withoutWine;
    Helper there(INFINITE);
    noteWhetherTheEndAwaitsOthers();
    Helper helper(100);
    awaitBeingTheLastThread();
    EXPECT_EQ(helper.ended, 0);
}

BOOL WINAPI cannotTell(PBOOL) { return FALSE; }
HMODULE WINAPI noModule(LPCSTR) { return nullptr; }
FARPROC WINAPI noFunction(HMODULE, LPCSTR) { return nullptr; }

TEST_F(Win32Threads, OnWindowsNoThreadIsWaitedForWhereTheSystemCannotTell) {
    systemCalls.getProcAddress = withoutWine;
    const auto windows = systemCalls;
    BOOL last = TRUE;
    EXPECT_TRUE(systemCalls.isLastThread(&last));
    EXPECT_TRUE(last) << "this process is alone";
    // The question itself, ntdll, and its function, each missing in turn;
    // at load or at the end, each leaves the thread unwaited for.
    const struct {
        const char* what;
        void (*swap)();
    } rows[] = {
        {"the question", [] { systemCalls.isLastThread = cannotTell; }},
        {"ntdll", [] { systemCalls.getModuleHandle = noModule; }},
        {"NtQueryInformationThread", [] { systemCalls.getProcAddress = noFunction; }},
    };
    for (const auto& row : rows) {
        for (bool atLoad : {true, false}) {
            if (atLoad) row.swap();
            noteWhetherTheEndAwaitsOthers();
            systemCalls = windows;
            if (!atLoad) {
                row.swap();
                EXPECT_FALSE(systemCalls.isLastThread(&last)) << row.what;
            }
            Helper helper(100);
            awaitBeingTheLastThread();
            EXPECT_EQ(helper.ended, 0) << row.what << (atLoad ? " missing at load" : " missing at the end");
            systemCalls = windows;
        }
    }
}

}  // namespace
