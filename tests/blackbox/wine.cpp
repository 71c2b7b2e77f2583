#include "wine.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace blackbox::wine {

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool active() { return WINE_PREFIX[0] != '\0'; }

std::string executableName(const std::string& name) { return active() ? name + ".exe" : name; }

std::vector<std::string> launched(const std::vector<std::string>& command) {
    if (!active() || command.empty()) return command;
    // The program comes first, or after strace and its words: the loader
    // goes in front of it.
    auto program = command.begin();
    if (endsWith(command[0], "/strace"))
        while (program != command.end() && !endsWith(*program, ".exe")) ++program;
    if (program == command.end() || !endsWith(*program, ".exe")) return command;
    // wine's own loader, not the shell script in front of it, which costs
    // a third of a run.
    static const std::string loader = [] {
        const std::string direct = "/usr/lib/wine/wine";
        if (::access(direct.c_str(), X_OK) == 0) return direct;
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':'))
            if (::access((dir + "/wine").c_str(), X_OK) == 0) return dir + "/wine";
        return std::string("wine");
    }();
    std::vector<std::string> words(command.begin(), program);
    words.push_back(loader);
    words.insert(words.end(), program, command.end());
    return words;
}

std::vector<std::string> environment(bool unprivileged) {
    std::vector<std::string> variables;
    std::vector<std::pair<std::string, std::string>> set;
    if (active()) {
        // Each user has a prefix of its own: wine refuses one owned by another.
        const std::string prefix = unprivileged ? WINE_UNPRIVILEGED_PREFIX : WINE_PREFIX;
        set = {{"WINEPREFIX", prefix}, {"WINEDEBUG", "-all"}};
        if (unprivileged) set.push_back({"HOME", prefix});
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& [setName, value] : set) replaced = replaced || name == setName;
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : set) variables.push_back(name + "=" + value);
    return variables;
}

std::string holderPath() { return std::string(PROBE_DIR) + "/hold-files.exe"; }

std::string startUpFunction() { return active() ? "__tmainCRTStartup" : "__libc_start_call_main"; }

}  // namespace blackbox::wine
