/*
 * Moves the whole process into a new folder for the life of the object. The constructor notes the
 * old directory before it enters the new one, and the destructor leaves before it deletes; the
 * file methods join each name to the folder's path.
 */
#include "scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
    // A name no other folder has, made without mkdtemp, which Windows lacks.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100) throw std::runtime_error("no fresh temporary folder");
        auto candidate = std::filesystem::temp_directory_path() / ("taskio-" + std::to_string(random()));
        std::error_code error;
        // True comes back only when this call made the folder, so a name already taken leaves
        // path_ empty and another number is drawn.
        if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
    }
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Windows does not remove a process's current directory, so the way back comes first.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path_ + "/" + name));
}

}  // namespace testing_support
