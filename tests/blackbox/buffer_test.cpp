// The buffer rule as the system calls show it (strace): input is fetched in
// reads of 256 bytes; a disk file receives its output in whole 256-byte
// blocks while it is written and the tail at closeFile, and nothing more when
// the run ends without closing it; a character device receives every write
// operation's bytes at its end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emulator.h"
#include "harness.h"
#include "task_files.h"

namespace blackbox {
namespace {

// The node runner logs a module's calls itself (runTraced).
bool haveStrace() { return emulator::runsModules() || findTool("strace").has_value(); }

// The whole sequence as one string, such as "[256, 144]", or "[]" for no calls, so that one
// comparison checks number, order and sizes together and a failure prints both sequences in full.
std::string sizesOf(const std::vector<Call>& calls) {
    std::string text;
    for (const auto& call : calls) text += (text.empty() ? "" : ", ") + std::to_string(call.size);
    return "[" + text + "]";
}

TEST(FixedImageBufferRule, PobedaReadsIn256ByteBlocksAndWritesTheAnswerOnce) {
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
    // 700 bytes: the first token straddles the first block boundary, the
    // others are far apart in runs of blanks and line ends.
    std::string input(254, ' ');
    // After 254 blanks this number takes offsets 254 to 257: "99" ends the first block and "01"
    // begins the second.
    input += "9901";
    // The second number starts at offset 510 (258 + 250 + 2), so it is split as well, by the block
    // boundary at 512.
    input += std::string(250, ' ') + "\r\n" + "9901";
    input += std::string(100, '\t') + "0";
    // The size is taken before the append: 615 bytes so far, so 84 blanks follow and the last "0"
    // is byte 699. The fourth number thus ends with the file, with no blank after it.
    input += std::string(700 - input.size() - 1, ' ') + "0";
    ASSERT_EQ(input.size(), 700u);

    TestFolder folder;
    folder.populate({{pobedaIn, file(input)}});
    std::vector<Call> calls;
    Outcome outcome = runTraced(folder, {programPath("pobeda")}, "read,write", calls);
    calls = programCalls(calls, folder);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");

    auto reads = callsOn(calls, "read", "/pobeda.in");
    // A lower bound, because a further read that returns 0 at the end of the file is allowed; it
    // would leave the total below unchanged.
    EXPECT_GE(reads.size(), 3u) << "700 bytes take three blocks";
    long total = 0;
    for (const auto& read : reads) {
        // The size is what the call asked for, the result what it got: the third read still asks
        // for 256 but can get only the remaining 188.
        EXPECT_EQ(read.size, 256) << "every read of the input asks for one block";
        total += read.result;
    }
    EXPECT_EQ(total, 700);
    auto writes = callsOn(calls, "write", "/pobeda.out");
    EXPECT_EQ(sizesOf(writes), "[10]") << "the ten bytes go out in one write at closeFile";
    EXPECT_EQ(reads.size() + writes.size(), calls.size()) << "no other read or write";
    expectFolder(folder, {{pobedaIn, file(input)}}, {{pobedaOut, file("       100")}});
}

// The input is 1008 bytes, so a program that read on to the end of the file would need more than
// one read, and the single read shows that it stops early.
TEST(BufferRule, PobedaReadsNothingAfterTheFourthInteger) {
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
    const std::string input = "1 2 3 4 " + std::string(1000, 'x');
    TestFolder folder;
    folder.populate({{pobedaIn, file(input)}});
    std::vector<Call> calls;
    Outcome outcome = runTraced(folder, {programPath("pobeda")}, "read,write", calls);
    calls = programCalls(calls, folder);
    EXPECT_EQ(outcome.status, 0) << shown(outcome.out);
    auto reads = callsOn(calls, "read", "/pobeda.in");
    // An assertion that ends the test, since the next line indexes the first read.
    ASSERT_EQ(reads.size(), 1u) << "the four integers and the blank after them are in the first block";
    EXPECT_EQ(reads[0].size, 256);
    expectFolder(folder, {{pobedaIn, file(input)}}, {{pobedaOut, file("         2")}});
}

// The answer is 995 blanks and five digits, 1000 bytes in all: three blocks of 256 make 768, and
// 232 are left for closeFile.
TEST(BufferRule, PobedaW1000WritesThreeBlocksAndTheTailAtClose) {
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
    TestFolder folder;
    folder.populate({{pobedaIn, file("2147483647 2147483647 0 0")}});
    std::vector<Call> calls;
    Outcome outcome = runTraced(folder, {programPath("pobeda-w1000")}, "read,write", calls);
    calls = programCalls(calls, folder);
    EXPECT_EQ(outcome.status, 0) << shown(outcome.out);
    EXPECT_EQ(sizesOf(callsOn(calls, "write", "/pobeda.out")), "[256, 256, 256, 232]");
    expectFolder(folder, {{pobedaIn, file("2147483647 2147483647 0 0")}},
                 {{pobedaOut, file(std::string(995, ' ') + "46341")}});
}

// One probe run and the writes it must make on the file it writes.
struct BlockRow {
    std::string name{};
    // The rows set these fields by designated initializers, which must follow the order of
    // declaration; a field left out keeps the default given here.
    std::vector<std::string> ops{};  // after bind-out and open-out of "probe.out"
    Folder before{};
    int status = 0;
    std::string observed = "/probe.out";  // the path the writes are counted on
    std::vector<long> writes{};
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// BlockRow. A failing row is then shown as its probe command.
void PrintTo(const BlockRow& row, std::ostream* os) {
    *os << "taskio-probe bind-out open-out";
    for (const auto& op : row.ops) *os << " " << op;
}

std::vector<BlockRow> blockRows() {
    const std::string dev = "/dev/null";
    // Forty operations of 10 bytes make 400: one full block of 256, and 144 that only the
    // close-out added below sends out.
    std::vector<std::string> manySmall(40, "text:10");
    manySmall.push_back("close-out");
    // On disk a full buffer is written only when another byte arrives: 256 unclosed bytes give no
    // write, 300 give one and lose 44. A line end counts two bytes, so 255 + 2 + 300 = 557 leaves
    // as 256, 256 and 45. On the device each operation starts with an empty buffer, so 300 bytes
    // go out as 256 and 44.
    return {
        {.name = "disk_tail_at_close", .ops = {"text:100", "close-out"}, .writes = {100}},
        {.name = "disk_full_buffer_waits_for_close", .ops = {"text:200", "text:56", "close-out"}, .writes = {256}},
        {.name = "disk_full_buffer_goes_with_next_byte",
         .ops = {"text:256", "text:1", "close-out"},
         .writes = {256, 1}},
        {.name = "disk_large_operation_in_blocks", .ops = {"text:600", "close-out"}, .writes = {256, 256, 88}},
        {.name = "disk_small_operations_collect", .ops = manySmall, .writes = {256, 144}},
        {.name = "disk_line_ends_collect",
         .ops = {"text:255", "eol", "int:300:1", "close-out"},
         .writes = {256, 256, 45}},
        {.name = "disk_300_unclosed_at_exit", .ops = {"text:300"}, .writes = {256}},
        {.name = "disk_300_unclosed_at_error", .ops = {"text:300", "read-out"}, .status = 104, .writes = {256}},
        {.name = "disk_256_unclosed_at_error", .ops = {"text:256", "read-out"}, .status = 104, .writes = {}},
        {.name = "disk_300_unclosed_at_fault", .ops = {"text:300", "ud2"}, .status = 216, .writes = {256}},
        {.name = "device_every_operation_at_its_end",
         .ops = {"text:10", "text:20", "eol", "int:5:3", "text:300", "text:600", "close-out"},
         .before = {{probeOut, symlinkTo(dev)}},
         .observed = dev,
         .writes = {10, 20, 2, 5, 256, 44, 256, 256, 88}},
        {.name = "device_unclosed_loses_nothing",
         .ops = {"text:7", "eol", "read-out"},
         .before = {{probeOut, symlinkTo(dev)}},
         .status = 104,
         .observed = dev,
         .writes = {7, 2}},
    };
}

class OutputBlocks : public ::testing::TestWithParam<BlockRow> {};

TEST_P(OutputBlocks, PassOnAsTheBufferRuleSays) {
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
    const BlockRow& row = GetParam();
    TestFolder folder;
    // For the device rows this makes the output name a link to /dev/null, so the same probe
    // command writes to a character device.
    folder.populate(row.before);
    std::vector<std::string> command = {programPath("taskio-probe"), "bind-out", "open-out"};
    command.insert(command.end(), row.ops.begin(), row.ops.end());
    std::vector<Call> calls;
    Outcome outcome = runTraced(folder, command, "read,write", calls);
    EXPECT_EQ(outcome.status, row.status) << shown(outcome.out);

    auto writes = callsOn(calls, "write", row.observed);
    std::vector<Call> expected;
    // Only the size matters here, as sizesOf looks at nothing else; the other values just fill the
    // structure.
    for (long size : row.writes) expected.push_back(Call{"write", -1, "", size, size});
    EXPECT_EQ(sizesOf(writes), sizesOf(expected));
    for (const auto& write : writes) EXPECT_EQ(write.result, write.size) << "a write was short";
    EXPECT_TRUE(callsOn(calls, "read", row.observed).empty()) << "the output was read";
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Probe, OutputBlocks, ::testing::ValuesIn(blockRows()),
                         [](const ::testing::TestParamInfo<BlockRow>& info) { return info.param.name; });

}  // namespace
}  // namespace blackbox
