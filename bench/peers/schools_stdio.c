/* schools as a contestant writes it in C with stdio, for counts up to
   32767: each line read with fgets and its first 255 bytes scanned for
   digits, every participant's number kept in a fixed table, equal numbers
   counted through a hash table, and the numbers fewer than five share
   written once each, in order of first occurrence, with CR LF line ends.
   A peer for the bench, not a task program. */
#include <stdio.h>
#include <string.h>

#define MAX_PARTICIPANTS 32768
#define BUCKETS 65536 /* a power of two, twice the participants */

static char number[MAX_PARTICIPANTS][256];
static int numberLength[MAX_PARTICIPANTS];
static int groupOf[MAX_PARTICIPANTS];
static int groupSize[MAX_PARTICIPANTS];
static int groupMember[MAX_PARTICIPANTS]; /* a participant with the group's number */
static char groupWritten[MAX_PARTICIPANTS];
static int bucket[BUCKETS]; /* group + 1; 0 for an empty bucket */
static char line[1024];

static unsigned hashOf(const char *s, int n) {
    unsigned h = 2166136261u;
    for (int i = 0; i < n; i++) h = (h ^ (unsigned char)s[i]) * 16777619u;
    return h ^ (h >> 15);
}

int main(void) {
    FILE *in = fopen("schools.in", "r");
    if (in == NULL) return 2;
    int count = 0;
    if (fscanf(in, "%d", &count) != 1) return 106;
    int n = (short)count;
    int c;
    while ((c = getc(in)) != '\n' && c != EOF) continue;

    int groups = 0;
    for (int i = 0; i < n; i++) {
        int length = 0;
        if (fgets(line, sizeof line, in) != NULL) {
            length = (int)strcspn(line, "\r\n");
            if (line[length] == '\0')
                while ((c = getc(in)) != '\n' && c != EOF) continue; /* the rest of a long line */
            if (length > 255) length = 255;
        }
        int digits = 0;
        for (int k = 0; k < length; k++)
            if (line[k] >= '0' && line[k] <= '9') number[i][digits++] = line[k];
        numberLength[i] = digits;

        unsigned b = hashOf(number[i], digits) & (BUCKETS - 1);
        for (;; b = (b + 1) & (BUCKETS - 1)) {
            int g = bucket[b] - 1;
            if (g < 0) {
                g = groups++;
                bucket[b] = g + 1;
                groupMember[g] = i;
                groupOf[i] = g;
                groupSize[g] = 1;
                break;
            }
            int m = groupMember[g];
            if (numberLength[m] == digits && memcmp(number[m], number[i], (size_t)digits) == 0) {
                groupOf[i] = g;
                groupSize[g]++;
                break;
            }
        }
    }
    fclose(in);

    int answers = 0;
    for (int g = 0; g < groups; g++)
        if (groupSize[g] < 5) answers++;
    FILE *out = fopen("schools.out", "w");
    if (out == NULL) return 5;
    fprintf(out, "%d\r\n", answers);
    for (int i = 0; i < n; i++) {
        int g = groupOf[i];
        if (groupSize[g] >= 5 || groupWritten[g]) continue;
        groupWritten[g] = 1;
        fwrite(number[i], 1, (size_t)numberLength[i], out);
        fputs("\r\n", out);
    }
    return fclose(out) == 0 ? 0 : 101;
}
