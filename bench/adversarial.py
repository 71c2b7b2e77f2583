#!/usr/bin/env python3
"""A schools.in whose school numbers all collide in the hash table of
distinct numbers as it was before the table was keyed per run: a number of
up to eight digits was its own key, its digit bytes as a little-endian word,
and its first bucket the top bits of key * 0x9E3779B97F4A7C15 from
bucketShift on, with linear probing after it. The numbers are distinct
eight-digit ones whose first buckets are a few neighbouring ones, so the
buckets they fill form one run that every new number searched to its end.

    bench/adversarial.py PATH [COUNT]     # writes the input, COUNT lines (32767)

bench/run.py imports adversarial_input for its adversarial row.
"""

import bisect
import sys

FIXED_FACTOR = 0x9E3779B97F4A7C15
MASK = (1 << 64) - 1


def bucket_shift(count):
    """The shift of a count: the table has two buckets for every participant,
    at least 16 and at most 65536."""
    buckets, shift = 16, 60
    while buckets < 65536 and buckets // 2 < count:
        buckets, shift = buckets * 2, shift - 1
    return shift


def half_products(places):
    """(product, digits) for every choice of digits at the byte places: the
    part of key * FIXED_FACTOR that those digit bytes add, sorted."""
    parts = [(0, "")]
    for place in places:
        parts = [((value + ((0x30 + d) << (8 * place)) * FIXED_FACTOR) & MASK, digits + str(d))
                 for value, digits in parts for d in range(10)]
    parts.sort()
    return parts


def colliding_numbers(count):
    """count distinct eight-digit numbers whose first buckets are the fewest
    neighbouring buckets from the middle of the table on, in order of their
    buckets. The product of a key is the sum of the parts of its low and of
    its high four bytes, so for each high part the low parts that put the sum
    in a range of buckets are one or two stretches of the sorted low parts."""
    shift = bucket_shift(count)
    low = half_products(range(4))
    high = half_products(range(4, 8))
    low_values = [value for value, _ in low]
    first = 1 << (63 - shift)  # the middle bucket
    per_bucket = 10**8 >> (64 - shift)  # of the eight-digit numbers, on average
    width = max(1, -(-count * 5 // 4 // max(per_bucket, 1)))
    while True:
        start, end = first << shift, ((first + width) << shift) & MASK
        found = []
        for high_value, high_digits in high:
            lo, hi = (start - high_value) & MASK, (end - high_value) & MASK
            spans = [(lo, hi)] if lo < hi else [(lo, MASK + 1), (0, hi)]
            for a, b in spans:
                for k in range(bisect.bisect_left(low_values, a), bisect.bisect_left(low_values, b)):
                    value = (high_value + low_values[k]) & MASK
                    found.append(((value >> shift) - first, low[k][1] + high_digits))
            if width == 1 and len(found) >= count:
                break  # one bucket holds them all
        if len(found) >= count:
            found.sort()
            return [number for _, number in found[:count]]
        width *= 2


def adversarial_input(count):
    """The whole schools.in: the count line, then count lines of one
    colliding number each, every line ending in CR LF."""
    lines = [str(count)] + colliding_numbers(count)
    return ("\r\n".join(lines) + "\r\n").encode()


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: bench/adversarial.py PATH [COUNT]")
    with open(sys.argv[1], "wb") as f:
        f.write(adversarial_input(int(sys.argv[2]) if len(sys.argv) == 3 else 32767))
