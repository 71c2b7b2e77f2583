// scratch touches no file: its rows among the task files and without them,
// and the file calls strace sees it make, which are none.
#include "emulator.h"
#include "rows.h"
#include "wine.h"

namespace blackbox {
namespace {

const std::vector<Row>& scratchRows() {
    static const std::vector<Row> rows = {
        {.name = "scratch_empty_folder", .program = "scratch", .before = {}},
        {.name = "scratch_among_task_files",
         .program = "scratch",
         .before = {{pobedaIn, file("1 2 3 4")},
                    {pobedaOut, file(oldOutput)},
                    {schoolsIn, file("3\r\nA 1\r\nB 2\r\nC 1\r\n")},
                    {schoolsOut, file("2\r\n1\r\n2\r\n")}}},
    };
    return rows;
}

PROGRAM_ROWS(scratchRows());

// No test under qemu (CMakeLists.txt): emulator::cannot::traceTheProgramAlone;
// the node runner logs a module's calls itself (runTraced).
TEST(FixedImageUntouched, ScratchMakesNoFileCall) {
    if (!emulator::runsModules() && !findTool("strace")) GTEST_SKIP() << "strace is not installed";
    TestFolder folder;
    const Folder taskFiles = {{pobedaIn, file("1 2 3 4")}, {schoolsIn, file("1\r\nA 1\r\n")}};
    folder.populate(taskFiles);
    std::vector<Call> calls;
    std::vector<std::string> others;
    std::string syscalls =
        "open,openat,openat2,creat,read,write,pread64,pwrite64,readv,writev,truncate,ftruncate,"
        "unlink,unlinkat,rename,renameat,renameat2,mkdir,mkdirat,link,linkat,symlink,symlinkat,"
        "chmod,fchmodat,utimensat,flock";
    // Under wine a name is looked up by the program's process, the file opened by the server.
    if (wine::active()) syscalls += ",statx,newfstatat";
    Outcome outcome = runTraced(folder, {programPath("scratch")}, syscalls, calls, &others);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    calls = programCalls(calls, folder);
    EXPECT_TRUE(calls.empty()) << calls.size() << " reads or writes, the first on " << calls.front().path;
    for (const auto& line : others) {
        if (wine::active()) {
            // wine::traced::wineLooksUpModules: only the task files count.
            for (const auto& [name, entry] : taskFiles)
                EXPECT_EQ(line.find(folder.inWork(name)), std::string::npos) << "a file call: " << line;
        } else {
            EXPECT_NE(line.find("+++ exited with 0 +++"), std::string::npos) << "a file call: " << line;
        }
    }
    expectFolder(folder, taskFiles, {});
}

}  // namespace
}  // namespace blackbox
