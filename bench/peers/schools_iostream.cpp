// schools as a contestant writes it in C++ with iostreams: each line read
// with getline, its first 255 bytes scanned for digits, the numbers kept in
// a vector of strings and counted in an unordered_map, and the numbers fewer
// than five share written once each, in order of first occurrence, with CR LF
// line ends. A peer for the bench, not a task program.
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

int main() {
    std::ifstream in("schools.in");
    if (!in) return 2;
    int count = 0;
    if (!(in >> count)) return 106;
    const int n = static_cast<short>(count);
    std::string line;
    std::getline(in, line);

    std::vector<std::string> numbers;
    numbers.reserve(n > 0 ? n : 0);
    std::unordered_map<std::string, int> sharers;
    for (int i = 0; i < n; ++i) {
        if (!std::getline(in, line)) line.clear();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 255) line.resize(255);
        std::string digits;
        for (char c : line)
            if (c >= '0' && c <= '9') digits += c;
        ++sharers[digits];
        numbers.push_back(std::move(digits));
    }
    in.close();

    std::vector<const std::string*> answers;
    for (const auto& number : numbers) {
        int& k = sharers[number];
        if (k > 0 && k < 5) {
            answers.push_back(&number);
            k = -k;  // written: a repeat is passed over
        }
    }
    std::ofstream out("schools.out", std::ios::binary);
    if (!out) return 5;
    out << answers.size() << "\r\n";
    for (const auto* number : answers) out << *number << "\r\n";
    out.close();
    return out ? 0 : 101;
}
