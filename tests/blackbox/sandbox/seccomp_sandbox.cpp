// seccomp-sandbox LIST PROGRAM [ARGUMENT...]: runs the program under a
// seccomp filter that allows the system calls LIST names and kills the
// process at any other, as a judge's sandbox would. LIST holds a call's name
// first on each line; lines that start with # are comments. libseccomp
// turns the names into the numbers of this processor; the filter is a plain
// BPF program, loaded last, so that its first call is the exec of the
// program itself.
//
// Beside the listed calls the filter lets pass the number -1, which is no
// call: the kernel runs nothing for it. strace puts it in place of a call
// whose failure it injects, and the filter sees the call after strace has.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

void complain(const std::string& what) { std::fprintf(stderr, "seccomp-sandbox: %s\n", what.c_str()); }

int fail(const std::string& what) {
    complain(what);
    return 125;
}

// The architecture the filter admits: the build's own, so that no call of
// another calling convention reaches the list's numbers.
#if defined(__x86_64__)
constexpr std::uint32_t filterArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t filterArchitecture = AUDIT_ARCH_AARCH64;
#endif

sock_filter statement(std::uint16_t code, std::uint32_t value) { return BPF_STMT(code, value); }
sock_filter jumpIfEqual(std::uint32_t value, std::uint8_t ifEqual, std::uint8_t ifNot) {
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, ifEqual, ifNot);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: seccomp-sandbox LIST PROGRAM [ARGUMENT...]");
    std::ifstream list(argv[1]);
    if (!list) return fail(std::string("cannot read ") + argv[1]);
    std::set<std::uint32_t> allowed;
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        int call = seccomp_syscall_resolve_name(name.c_str());
        if (call < 0) return fail(std::string(argv[1]) + " names no system call of this processor: " + name);
        allowed.insert(static_cast<std::uint32_t>(call));
    }
    if (allowed.empty()) return fail(std::string(argv[1]) + " names no system call");
    list.close();  // the program starts with the descriptors the launcher was given

    // The architecture, then the call's number against each allowed one and
    // -1; what matches none is killed.
    std::vector<sock_filter> program = {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jumpIfEqual(filterArchitecture, 1, 0),
        statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    allowed.insert(static_cast<std::uint32_t>(-1));
    for (std::uint32_t call : allowed) {
        program.push_back(jumpIfEqual(call, 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return fail(std::string("no_new_privs: ") + std::strerror(errno));
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return fail(std::string("cannot load the filter: ") + std::strerror(errno));
    execv(argv[2], argv + 2);
    // Only the calls of the list are left: the message's write and _exit's
    // exit_group are among them.
    complain(std::string("cannot run ") + argv[2] + ": " + std::strerror(errno));
    _exit(125);
}
