"""The bench's inputs: the schools files of the tables and the growth, the
files of the phase driver, and the environment of the environment rows. All
are made from fixed seeds, so every run measures the same bytes."""

import math
import random

BIG = 32767

SURNAMES = ("Ivanov Petrova Sidorov Smirnova Kuznetsov Popova Vasiliev Sokolova Mikhailov Novikova Fedorov "
            "Morozova Volkov Alekseeva Lebedev Semenova Egorov Pavlova Kozlov Stepanova Nikolaev Orlova "
            "Andreev Makarova Zakharov").split()
INITIALS = "A B C D E G I K L M N O P R S T V".split()
CLASSES = "7 8 9 10 11".split()


def contest_input():
    """102 participants as a contest has them: surname, initial, class and
    school, CR LF; the class and school digits run together into the number,
    and a few schools send many pupils, most a few."""
    schools = "5 17 57 101 239 30 4 1543 12 610 88 2".split()
    x = 20240101
    lines = ["102"]
    for _ in range(102):
        x = x * 16807 % 2147483647
        surname = SURNAMES[x % len(SURNAMES)]
        x = x * 16807 % 2147483647
        form = CLASSES[x % 5]
        x = x * 16807 % 2147483647
        school = schools[math.isqrt(x % 144)]
        x = x * 16807 % 2147483647
        lines.append(f"{surname} {INITIALS[x % 17]}. {form} {school}")
    return ("\r\n".join(lines) + "\r\n").encode()


def random_lines(count, rng):
    """count contest lines, the school drawn from count / 15 four-digit
    numbers: about three participants to each class and school at any count."""
    schools = max(1, count // 15)
    return [f"{rng.choice(SURNAMES)} {rng.choice(INITIALS)}. {rng.choice(CLASSES)} {1000 + rng.randrange(schools)}"
            for _ in range(count)]


def lines_file(count, lines):
    return ("\r\n".join([str(count)] + lines) + "\r\n").encode()


def random_input(count):
    return lines_file(count, random_lines(count, random.Random(count)))


def distinct_input(count):
    """count participants, every line a distinct number of 255 digits, the
    most a line holds; they differ in their last five digits, which a
    comparison reaches last."""
    prefix = "".join(str((i * 7 + 3) % 10) for i in range(250))
    return lines_file(count, [f"{prefix}{i:05d}" for i in range(1, count + 1)])


def no_digit_input(count):
    """count lines of names alone: every participant has the empty number."""
    rng = random.Random(count)
    return lines_file(count, [f"{rng.choice(SURNAMES)} {rng.choice(INITIALS)}." for _ in range(count)])


def half_missing_input(count):
    """A count of count and only half as many contest lines: the rest of the
    participants have the empty number."""
    return lines_file(count, random_lines(count // 2, random.Random(count)))


KINDS = {"random": random_input, "distinct": distinct_input, "no digit": no_digit_input,
         "half missing": half_missing_input}


def structured_input(count):
    """count contest lines of one class whose schools are numbered one after
    another: distinct numbers that differ in their last digits only."""
    rng = random.Random(count)
    return lines_file(count, [f"{rng.choice(SURNAMES)} {rng.choice(INITIALS)}. 7 {10000 + i}" for i in range(count)])


def phase_inputs():
    """The files of the phase driver (bench/phases.cpp): tokens.in, one text
    a line for textToInteger, most of them decimal integers, some with a sign,
    ten digits, a base prefix, or a byte that stops them; integers.in, the
    integers of pobeda.in files between blanks, tabs and line ends; and the
    schools inputs of its line reader and table."""
    rng = random.Random(21)
    tokens = []
    for _ in range(4096):
        kind = rng.random()
        if kind < 0.6:
            tokens.append(str(rng.randrange(100000)))
        elif kind < 0.75:
            tokens.append(str(-rng.randrange(1, 32769)))
        elif kind < 0.85:
            tokens.append(str(rng.randrange(10**9, 2**31)))
        elif kind < 0.9:
            tokens.append(f"${rng.randrange(65536):X}")
        else:
            tokens.append(f"{rng.randrange(1000)}a")
    blanks = [" ", "  ", "\t", "\r\n"]
    integers = "".join(str(rng.randrange(-32768, 32768)) + rng.choice(blanks) for _ in range(4096))
    return {"tokens.in": ("\r\n".join(tokens) + "\r\n").encode(), "integers.in": integers.encode(),
            "random.in": random_input(BIG), "structured.in": structured_input(BIG), "long.in": distinct_input(4096)}


# An environment of 1000 variables, none of a name the C library looks for.
ENVIRONMENT_1000 = {f"BENCH_VARIABLE_{i:04d}": "a value that no program reads" for i in range(1000)}
