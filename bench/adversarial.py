#!/usr/bin/env python3
"""schools.in files that attack the schools table's hash under a fixed key,
and a random file of the same shape to set them against.

The table (schools/number_table.h) finds a number of up to eight digits by
its own key, its digit bytes as a little-endian word with zeros after them,
and puts it first in bucket

    product = key * factor;  product ^= product >> 32
    bucket = (product * 0x9E3779B97F4A7C15) >> shift

with linear probing after it, where the factor is drawn from the run's seed
(NumberTable::start: the first key of the seed's sequence, made odd). Given
a seed, attacked_input chooses distinct numbers whose first buckets all lie
in a few neighbouring buckets, so that under that seed they fill one long run
that every new number searches to its end: a table keyed with that seed does
quadratic work. A table keyed afresh for every run sees numbers as random as
those of random_input, which has the same lines, the same count and the same
number of digits, all distinct, drawn at random.

    bench/adversarial.py PATH [SEED [COUNT]]   # the attack on SEED (default 0), COUNT lines (32767)

bench/run.py imports attacked_input and random_input for its key rows.
"""

import random
import sys

GOLDEN = 0x9E3779B97F4A7C15
MASK = (1 << 64) - 1
SURNAMES = "Ivanov Petrova Sidorov Smirnova Kuznetsov Popova Vasiliev Sokolova Mikhailov Novikova".split()
INITIALS = "A B C D E G I K L M N O P R S T V".split()
# The attacked numbers' first buckets lie in a window of this many buckets,
# far fewer than the numbers: every new number then searches past nearly all
# that came before it.
WINDOW = 8192


def next_key(draws):
    """The next key of a seed's sequence and the new state (nextKey)."""
    draws = (draws + GOLDEN) & MASK
    key = draws
    key = ((key ^ (key >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    key = ((key ^ (key >> 27)) * 0x94D049BB133111EB) & MASK
    return key ^ (key >> 31), draws


def factor_of(seed):
    return next_key(seed)[0] | 1


def bucket_shift(count):
    """The shift of a count: two buckets for every participant, at least 16
    and at most 65536."""
    buckets, shift = 16, 60
    while buckets < 65536 and buckets // 2 < count:
        buckets, shift = buckets * 2, shift - 1
    return shift


def key_of(digits):
    """A short number's key: its digit bytes as a little-endian word."""
    return int.from_bytes(digits.encode(), "little")


def first_bucket(key, factor, shift):
    product = (key * factor) & MASK
    product ^= product >> 32
    return ((product * GOLDEN) & MASK) >> shift


def line(index, form, school):
    """A contest line whose class and school digits run together into one
    seven-digit number."""
    return f"{SURNAMES[index % len(SURNAMES)]} {INITIALS[index % len(INITIALS)]}. {form} {school:06d}"


def lines_file(lines):
    return ("\r\n".join([str(len(lines))] + lines) + "\r\n").encode()


def attacked_input(seed, count=32767):
    """count lines whose numbers, all distinct, land in WINDOW neighbouring
    first buckets under the seed's factor, the window starting in the middle
    of the table."""
    factor, shift = factor_of(seed), bucket_shift(count)
    low = 1 << (63 - shift)
    chosen = []
    for form in "789":
        for school in range(1000000):
            bucket = first_bucket(key_of(f"{form}{school:06d}"), factor, shift)
            if low <= bucket < low + WINDOW:
                chosen.append((form, school))
                if len(chosen) == count:
                    return lines_file([line(i, *number) for i, number in enumerate(chosen)])
    raise RuntimeError(f"only {len(chosen)} numbers land in the window")


def random_input(count=32767):
    """count lines of the same form, their numbers distinct and random."""
    numbers = random.Random(count).sample(range(3000000), count)
    return lines_file([line(i, "789"[n // 1000000], n % 1000000) for i, n in enumerate(numbers)])


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3, 4):
        sys.exit("usage: bench/adversarial.py PATH [SEED [COUNT]]")
    seed = int(sys.argv[2], 0) if len(sys.argv) > 2 else 0
    with open(sys.argv[1], "wb") as f:
        f.write(attacked_input(seed, int(sys.argv[3]) if len(sys.argv) > 3 else 32767))
