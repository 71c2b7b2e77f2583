// A fresh temporary folder for one test, and whole-file reads and writes.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// The whole file, or nothing when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);

// Creates or replaces the file with exactly these bytes.
void writeFile(const std::string& path, const std::string& bytes);

// Asks a TempFolder to be the working directory while it lives, since task
// files are named relative to it.
struct AsWorkingFolder {};
inline constexpr AsWorkingFolder asWorkingFolder{};

// A folder no other has, open to its owner only, removed with everything in
// it when it goes, whatever the modes or owners of its entries.
class TempFolder {
public:
    TempFolder();
    explicit TempFolder(AsWorkingFolder);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file of exactly these bytes.
    void write(const std::string& name, const std::string& bytes) const;
    // The whole file; a missing file reads as "<missing>".
    std::string read(const std::string& name) const;
    // Whether an entry of that name exists, a symlink to nothing included.
    bool exists(const std::string& name) const;

private:
    std::string path_;
    std::string previous_;  // the working directory to go back to, if it was changed
};

}  // namespace testing_support
