// Where a TempFolder is made and how it goes: in the system's temporary
// folder, through std::filesystem.
#include <filesystem>
#include <random>
#include <stdexcept>

#include "temp_folder.h"

namespace testing_support {

TempFolder::TempFolder() {
    // A name no other folder has, made without mkdtemp, which Windows lacks.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100) throw std::runtime_error("no fresh temporary folder");
        auto candidate = std::filesystem::temp_directory_path() / ("taskio-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

TempFolder::TempFolder(AsWorkingFolder) : TempFolder() {
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    // Entries of mode 000 or owned by another user must not stop the cleanup.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

bool TempFolder::exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(pathOf(name)));
}

}  // namespace testing_support
