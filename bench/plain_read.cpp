// The plain read loop: reads "schools.in" to its end in 256-byte blocks
// straight through the system calls, without the task-file layer, so that
// its cost does not move when the layer changes: the floor of reading an
// input the way the buffer rule allows.
#include <fcntl.h>
#include <unistd.h>

namespace {

char block[256];

}  // namespace

int main() {
    const int in = open("schools.in", O_RDONLY);
    if (in < 0) return 2;
    ssize_t got;
    while ((got = read(in, block, sizeof block)) > 0) continue;
    close(in);
    return got < 0 ? 161 : 0;
}
