// The Windows programs as files: every function each one imports exists on
// Windows XP SP3, the oldest system they are for, and no image carries base
// relocations, so the loader can only place it at its fixed base.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "wine.h"

namespace blackbox {
namespace {

// Functions that KERNEL32.dll and msvcrt.dll of Windows XP SP3 export, as far
// as the programs use them: those of the layer, and those of the C start-up
// and run-time that mingw-w64 links in.
const std::map<std::string, std::set<std::string>> onWindowsXp = {
    {"kernel32.dll",
     {"CloseHandle",
      "CreateFileA",
      "DeleteCriticalSection",
      "DuplicateHandle",
      "EnterCriticalSection",
      "ExitProcess",
      "FreeLibrary",
      "GetCurrentProcess",
      "GetCurrentProcessId",
      "GetCurrentThread",
      "GetCurrentThreadId",
      "GetFileType",
      "GetLastError",
      "GetModuleHandleA",
      "GetProcAddress",
      "GetStartupInfoA",
      "GetStdHandle",
      "GetSystemTimeAsFileTime",
      "GetThreadContext",
      "GetTickCount",
      "InitializeCriticalSection",
      "LeaveCriticalSection",
      "LoadLibraryA",
      "QueryPerformanceCounter",
      "ReadFile",
      "ResumeThread",
      "SetConsoleCtrlHandler",
      "SetEndOfFile",
      "SetFilePointer",
      "SetLastError",
      "SetThreadContext",
      "SetUnhandledExceptionFilter",
      "Sleep",
      "SuspendThread",
      "TerminateProcess",
      "TlsGetValue",
      "VirtualProtect",
      "VirtualQuery",
      "WriteFile"}},
    {"msvcrt.dll",
     {"__getmainargs", "__initenv", "__p__acmdln", "__p__commode", "__p__fmode", "__set_app_type", "__setusermatherr",
      "_amsg_exit",    "_cexit",    "_initterm",   "_iob",         "_onexit",    "abort",          "calloc",
      "exit",          "fprintf",   "free",        "fwrite",       "malloc",     "memcmp",         "memcpy",
      "memset",        "signal",    "strlen",      "strncmp",      "vfprintf"}},
};

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// What objdump -p says of the image: its file characteristics, its data
// directory's base relocation entry, and its imports as (DLL, function).
struct ImageFacts {
    bool relocationsStripped = false;
    std::string relocationDirectory;
    std::vector<std::pair<std::string, std::string>> imports;
};

ImageFacts factsOf(const std::string& objdump, const std::string& program) {
    TestFolder folder;
    Outcome outcome = runIn(folder, {objdump, "-p", program});
    EXPECT_EQ(outcome.status, 0) << objdump << " -p " << program << ": " << outcome.err;
    ImageFacts facts;
    std::stringstream text(outcome.out);
    std::string dll;
    for (std::string line; std::getline(text, line);) {
        if (line == "\trelocations stripped") facts.relocationsStripped = true;
        if (line.find("Base Relocation Directory") != std::string::npos) facts.relocationDirectory = line;
        if (auto at = line.find("DLL Name: "); at != std::string::npos) dll = lowered(line.substr(at + 10));
        // An import: "\t<hint-name RVA>\t <hint>  <name>" within a DLL's list.
        std::stringstream words(line);
        std::string rva, hint, name, rest;
        if (!dll.empty() && line.rfind("\t", 0) == 0 && (words >> rva >> hint >> name) && !(words >> rest) &&
            rva.find_first_not_of("0123456789abcdef") == std::string::npos &&
            hint.find_first_not_of("0123456789") == std::string::npos)
            facts.imports.emplace_back(dll, name);
        if (line.empty()) dll.clear();
    }
    return facts;
}

TEST(Win32Image, ImportsOnlyWhatWindowsXpHasAndCannotBeMoved) {
    auto objdump = findTool("i686-w64-mingw32-objdump");
    if (!objdump) GTEST_SKIP() << "i686-w64-mingw32-objdump is not installed";
    const std::vector<std::string> programs = taskPrograms();
    ASSERT_FALSE(programs.empty());
    for (const std::string& name : programs) {
        const ImageFacts facts = factsOf(*objdump, programPath(name));
        EXPECT_TRUE(facts.relocationsStripped) << name << ": the relocations stripped characteristic is not set";
        EXPECT_NE(facts.relocationDirectory.find("00000000 00000000"), std::string::npos)
            << name << " has base relocations: " << facts.relocationDirectory;
        // The layer's own calls are among the imports: the list was read.
        std::set<std::string> dlls;
        for (const auto& [dll, function] : facts.imports) dlls.insert(dll);
        EXPECT_EQ(dlls, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"})) << name;
        bool readsFiles = false;
        for (const auto& [dll, function] : facts.imports) {
            readsFiles = readsFiles || function == "CreateFileA";
            auto known = onWindowsXp.find(dll);
            EXPECT_TRUE(known != onWindowsXp.end() && known->second.count(function) == 1)
                << name << " imports " << function << " from " << dll << ", not known to exist on Windows XP SP3";
        }
        EXPECT_TRUE(readsFiles) << name << ": no import of CreateFileA was found";
    }
}

}  // namespace
}  // namespace blackbox
