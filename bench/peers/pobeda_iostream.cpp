// pobeda as a contestant writes it in C++ with iostreams. A peer for the
// bench, not a task program.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>

int main() {
    std::ifstream in("pobeda.in");
    if (!in) return 2;
    int a = 0, b = 0, c = 0, d = 0;
    if (!(in >> a >> b >> c >> d)) return 106;
    in.close();
    const short sum = static_cast<short>(static_cast<short>(std::min(a, b)) + static_cast<short>(std::min(c, d)));
    std::ofstream out("pobeda.out");
    if (!out) return 5;
    out << std::fixed << std::setprecision(0) << std::setw(10) << std::sqrt(static_cast<double>(sum));
    out.close();
    return out ? 0 : 101;
}
