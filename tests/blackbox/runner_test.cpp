// What the node runner does beside running a module as a native program
// runs: it keeps one run to a folder, since a module holds no task file
// (WASI has no lock call), and it keeps a SIGINT ignored that its caller
// left ignored, which node alone would not.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "emulator.h"
#include "harness.h"
#include "task_files.h"

namespace blackbox {
namespace {

bool existsIn(const TestFolder& folder, const std::string& name) {
    return ::access(folder.inWork(name).c_str(), F_OK) == 0;
}

// Waits up to ten seconds for the entry to appear.
bool appears(const TestFolder& folder, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!existsIn(folder, name))
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

TEST(NodeRunner, KeepsOneRunToAFolder) {
    TestFolder folder;
    folder.populate({{pobedaIn, file("1 2 3 4")}});
    // The first run spins until it is interrupted, once "go" exists.
    Outcome first;
    std::thread spinning([&] {
        first = runIn(folder, {programPath("taskio-probe"), "bind-out", "open-out", "spin"},
                      {.stdoutThroughPipe = true, .interruptOnceExists = "go"});
    });
    ASSERT_TRUE(appears(folder, probeOut)) << "the first run did not start";
    // The second, in the same folder, waits until the first has ended.
    TestFolder elsewhere;
    Outcome second;
    std::thread waiting([&] {
        second = runIn(elsewhere, emulator::inEachFolder({folder.work()}, programPath("pobeda")),
                       {.stdoutThroughPipe = true});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(existsIn(folder, pobedaOut)) << "the second run did not wait for the first";
    testing_support::writeFile(folder.inWork("go"), "");
    spinning.join();
    waiting.join();
    expectEnded(first, 217, 217);
    expectEnded(second, 0, std::nullopt);
    EXPECT_EQ(readFile(folder.inWork(pobedaOut)).value_or("<missing>"), "         2");
}

TEST(NodeRunner, KeepsASigintItsCallerIgnoredIgnored) {
    TestFolder folder;
    const std::vector<std::string> command = emulator::launched(
        {programPath("taskio-probe"), "bind-out", "open-out", "spin"});
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGINT, SIG_IGN);
        if (::chdir(folder.work().c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(126);
    }
    const bool started = appears(folder, probeOut);
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    const bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(started) << "the run did not start";
    EXPECT_FALSE(ended) << "a SIGINT its caller ignored ended the run with status "
                        << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace
}  // namespace blackbox
