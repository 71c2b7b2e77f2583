// A fresh temporary folder that is the working directory for one test, since
// task files are named relative to it.
#pragma once

#include <string>

namespace testing_support {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file of exactly these bytes.
    void write(const std::string& name, const std::string& bytes) const;
    // The whole file; a missing file reads as "<missing>".
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
    std::string previous_;
};

}  // namespace testing_support
