// Where a TempFolder is made and how it goes in a WebAssembly module: inside
// the working folder, the only one the host lets the module reach, with the
// C library's POSIX calls (the wasm32 C++ library has no std::filesystem).
// WASI has no permission bits, so none stands in the way of the cleanup.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <random>
#include <stdexcept>

#include "temp_folder.h"

namespace testing_support {

namespace {

// Removes the entry and, for a directory, everything in it.
void removeAll(const std::string& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return;
    if (!S_ISDIR(status.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    if (DIR* dir = ::opendir(path.c_str())) {
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        for (const auto& name : names) removeAll(path + "/" + name);
    }
    ::rmdir(path.c_str());
}

std::string workingFolder() {
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) != nullptr ? path : ".";
}

}  // namespace

TempFolder::TempFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string base = workingFolder();
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100) throw std::runtime_error("no fresh temporary folder");
        const std::string candidate = base + (base.back() == '/' ? "" : "/") + "taskio-test-" +
                                      std::to_string(random());
        if (::mkdir(candidate.c_str(), 0700) == 0) path_ = candidate;
    }
}

TempFolder::TempFolder(AsWorkingFolder) : TempFolder() {
    previous_ = workingFolder();
    if (::chdir(path_.c_str()) != 0) throw std::runtime_error("cannot enter " + path_);
}

TempFolder::~TempFolder() {
    if (!previous_.empty()) (void)::chdir(previous_.c_str());
    removeAll(path_);
}

bool TempFolder::exists(const std::string& name) const {
    struct stat status;
    return ::lstat(pathOf(name).c_str(), &status) == 0;
}

}  // namespace testing_support
