// The plain copy loop: reads "schools.in" in 256-byte blocks straight through
// the system calls, without the task-file layer, and writes each block to
// "schools.out", created or emptied as a judge's folder needs it. Its cost
// does not move when the layer changes: the floor of a run that reads and
// writes every byte once in the blocks the buffer rule allows.
#include <fcntl.h>
#include <unistd.h>

namespace {

char block[256];

}  // namespace

int main() {
    const int in = open("schools.in", O_RDONLY);
    if (in < 0) return 2;
    const int out = open("schools.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) return 5;
    ssize_t got;
    while ((got = read(in, block, sizeof block)) > 0)
        if (write(out, block, static_cast<size_t>(got)) != got) return 101;
    close(in);
    return got < 0 || close(out) != 0 ? 101 : 0;
}
