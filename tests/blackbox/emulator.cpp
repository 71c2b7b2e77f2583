#include "emulator.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <set>

namespace blackbox::emulator {

namespace {

// The ELF machine of the file, or 0 when it is no ELF file.
std::uint16_t machineOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    unsigned char header[20] = {};
    const bool whole = ::read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    if (!whole || header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return 0;
    return static_cast<std::uint16_t>(header[18] | header[19] << 8);
}

// Whether the file is a WebAssembly module: "\0asm" first.
bool isModule(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[4] = {};
    const bool whole = ::read(fd, magic, sizeof magic) == static_cast<ssize_t>(sizeof magic);
    ::close(fd);
    return whole && magic[0] == '\0' && magic[1] == 'a' && magic[2] == 's' && magic[3] == 'm';
}

// Whether the word names an executable for another processor than the
// harness's own, or a module: a program under test, or the copy of one that
// an unprivileged run makes.
bool isForeignExecutable(const std::string& word) {
    static const std::uint16_t host = machineOf("/proc/self/exe");
    const std::uint16_t machine = machineOf(word);
    return (machine != 0 && machine != host) || isModule(word);
}

}  // namespace

bool active() { return EMULATOR[0] != '\0'; }

bool runsModules() {
    const std::string emulator = EMULATOR;
    return emulator.size() >= 9 && emulator.compare(emulator.size() - 9, 9, "/wasi-run") == 0;
}

std::vector<std::string> launched(const std::vector<std::string>& command) {
    if (!active() || command.empty()) return command;
    // The program comes first, or after strace and its words; any other
    // command (addr2line naming a program, say) runs as it is.
    auto program = command.begin();
    const std::string& first = command[0];
    if (first.size() >= 7 && first.compare(first.size() - 7, 7, "/strace") == 0)
        while (program != command.end() && !isForeignExecutable(*program)) ++program;
    if (program == command.end() || !isForeignExecutable(*program)) return command;
    std::vector<std::string> words(command.begin(), program);
    words.push_back(EMULATOR);
    words.insert(words.end(), program, command.end());
    return words;
}

std::vector<std::string> inEachFolder(const std::vector<std::string>& folders, const std::string& module) {
    std::vector<std::string> words = {EMULATOR};
    for (const auto& folder : folders) words.insert(words.end(), {"--in", folder});
    words.push_back(module);
    return words;
}

std::optional<std::string> cannotRunProbe(const std::vector<std::string>& operations) {
    if (!active()) return std::nullopt;
    static const std::set<std::string> floatingPoint = {"fdiv-zero",     "fdiv-zero-x87", "foverflow",
                                                        "foverflow-x87", "fstack",        "fdenormal",
                                                        "funderflow",    "finexact",      "fmasked"};
    static const std::set<std::string> integerDivision = {"idiv-zero", "idiv-overflow"};
    for (const auto& operation : operations) {
        if (runsModules()) {
            if (floatingPoint.count(operation)) return std::string(wasiCannot::floatingPointTraps);
            if (operation == "sigint") return std::string(wasiCannot::raiseASignal);
        } else if (floatingPoint.count(operation) || integerDivision.count(operation)) {
            return std::string(cannot::trapWithoutX86);
        }
    }
    return std::nullopt;
}

std::optional<std::string> cannotSend(int signal) {
    if (runsModules()) {
        if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL)
            return std::string(wasiCannot::answerASentFaultSignal);
        if (signal == SIGUSR1) return std::string(wasiCannot::answerSigusr1);
        if (signal == SIGINT) return std::string(wasiCannot::stopInsideARead);
        if (signal == 33) return std::string(wasiCannot::deliverSignal33);
        return std::nullopt;
    }
    if (active() && signal == 33) return std::string(cannot::deliverSignal33);
    return std::nullopt;
}

std::optional<std::string> cannotHoldPending(const std::vector<int>& signals) {
    // The node runner's shell script takes a pending signal away before node
    // starts and has the run end as by Ctrl-C.
    if (!active() || runsModules()) return std::nullopt;
    for (int signal : signals)
        if (signal == SIGSEGV || signal == SIGFPE || signal == SIGILL)
            return std::string(cannot::holdAPendingFaultSignal);
    return std::nullopt;
}

}  // namespace blackbox::emulator
