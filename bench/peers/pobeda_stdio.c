/* pobeda as a contestant writes it in C with stdio: four integers kept in
   16 bits, the two minima and their 16-bit sum, its square root rounded and
   right-aligned in ten characters. A peer for the bench, not a task program:
   it does not report failures the way the task programs do. */
#include <math.h>
#include <stdio.h>

int main(void) {
    FILE *in = fopen("pobeda.in", "r");
    int a = 0, b = 0, c = 0, d = 0;
    if (in == NULL) return 2;
    if (fscanf(in, "%d %d %d %d", &a, &b, &c, &d) != 4) return 106;
    fclose(in);
    short first = (short)(a < b ? a : b);
    short second = (short)(c < d ? c : d);
    short sum = (short)(first + second);
    FILE *out = fopen("pobeda.out", "w");
    if (out == NULL) return 5;
    fprintf(out, "%10.0f", sqrt((double)sum));
    return fclose(out) == 0 ? 0 : 101;
}
