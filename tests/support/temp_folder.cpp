/*
 * Reads and writes whole files in binary mode, so line ends stay as they are; TempFolder's members
 * add only the folder's path.
 */
#include "temp_folder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    // An empty file sets failbit on bytes alone, so the result is an empty string, not nullopt.
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes, so a late write failure still reaches the check below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const { writeFile(pathOf(name), bytes); }

std::string TempFolder::read(const std::string& name) const { return readFile(pathOf(name)).value_or("<missing>"); }

}  // namespace testing_support
