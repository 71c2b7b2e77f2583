// The hash table in which equal school numbers meet: buckets of distinct
// numbers, sized by the count, and the keys they are found by, drawn afresh
// for every run so that no input can be prepared whose numbers collide.
#pragma once

#include <cstdint>
#include <cstring>

namespace schools {

struct NumberTable {
    // Two buckets for each participant a count can name, so a search always
    // ends at its number or at an empty bucket.
    static constexpr std::uint32_t maxBuckets = 65536;

    // The distinct number in each bucket, or 0 for an empty one; defined in
    // schools_lists.cpp, so that it is never part of the executable's file.
    // Only the first bucketMask + 1 are used; a key's first bucket comes
    // from its product with keyFactor (firstBucket). keyFactor is odd and
    // drawn afresh for every run: for any two keys, few factors put them in
    // one bucket, so an input cannot pile its numbers up without knowing it.
    static std::int16_t buckets[maxBuckets];
    static inline std::uint32_t bucketMask;
    static inline std::uint32_t bucketShift;
    static inline std::uint64_t keyFactor;
    // Where the run's keys come from, and the addends of the long numbers'
    // hash, one for each 32-bit half of the 32 words a number of 255 digits
    // fills. They are drawn from keySeed when the first long number is met,
    // so a run without one does not touch them.
    static inline std::uint64_t keySeed;
    static constexpr std::uint32_t longKeyHalves = 64;
    static inline std::uint32_t longKeyAddends[longKeyHalves];
    static inline bool longKeyAddendsDrawn;

    // Two buckets for every participant of the count, all empty, under keys
    // of the run's own. Only the buckets of an earlier count are emptied, if
    // it left any number, so a run touches no more of the table than it uses.
    static void start(std::int16_t participantCount, bool earlierNumbers) {
        if (earlierNumbers) std::memset(buckets, 0, (bucketMask + 1) * sizeof buckets[0]);
        keySeed = drawKeySeed();
        std::uint64_t draws = keySeed;
        keyFactor = nextKey(draws) | 1u;
        longKeyAddendsDrawn = false;
        bucketMask = 15;
        bucketShift = 60;
        while (bucketMask < maxBuckets - 1 && static_cast<std::int32_t>((bucketMask + 1) / 2) < participantCount) {
            bucketMask = bucketMask * 2 + 1;
            --bucketShift;
        }
    }

    // The top bits, from bucketShift on, of the key's product with the run's
    // factor, its high half folded into its low half and multiplied by the
    // golden ratio's odd factor. The product's top bits alone put numbers
    // that differ in a few digits, as schools' numbers do, in long runs of
    // neighbouring buckets under some factors, and a search walks such a run
    // to its end; folded and multiplied again they spread as random ones do.
    static std::uint32_t firstBucket(std::uint64_t key) {
        std::uint64_t product = key * keyFactor;
        product ^= product >> 32;
        return static_cast<std::uint32_t>((product * 0x9E3779B97F4A7C15u) >> bucketShift);
    }

    // The search along the buckets from the given one: the first number that
    // matches, or 0 with bucket left at the empty bucket the search ended at,
    // where the number belongs.
    template <class Matches>
    [[gnu::always_inline]] static std::int16_t find(std::uint32_t& bucket, Matches matches) {
        for (std::int16_t number; (number = buckets[bucket]) != 0; bucket = (bucket + 1) & bucketMask)
            if (matches(number)) return number;
        return 0;
    }

    // A search that began at the number's first bucket found it at `found`:
    // the two change places, so that a number many participants share, met
    // late behind others (the empty number of the lines after the input's
    // end), is found in its first bucket from then on. The number moved on
    // is still found, since every bucket from its own first one to `found`
    // is filled.
    static void bringToFirstBucket(std::uint32_t first, std::uint32_t found) {
        const std::int16_t moved = buckets[first];
        buckets[first] = buckets[found];
        buckets[found] = moved;
    }

    // The key of a number of more than eight digits, zeros after its end:
    // for each of its 8-byte words, the run's two addends for that word added
    // to its two 32-bit halves, each sum taken modulo 2^32, and the two sums
    // multiplied; the key is the sum of the products modulo 2^64 with its top
    // bit set. Whatever two different numbers an input holds, at most about
    // one draw of addends in 2^31 gives them equal keys, so long numbers
    // cannot be chosen to share keys. Equal keys are still compared byte for
    // byte: the key decides only how fast a long number finds its equal.
    [[gnu::noinline]] static std::uint64_t longKey(const std::uint8_t* bytes, std::uint32_t length) {
        if (!longKeyAddendsDrawn) drawLongKeyAddends();
        std::uint64_t sum = 0;
        const std::uint32_t* addends = longKeyAddends;
        for (const std::uint8_t* const end = bytes + length; bytes < end; bytes += 16, addends += 4) {
            std::uint32_t halves[4];
            std::memcpy(halves, bytes, 16);
            sum += std::uint64_t{halves[0] + addends[0]} * (halves[1] + addends[1]) +
                   std::uint64_t{halves[2] + addends[2]} * (halves[3] + addends[3]);
        }
        // The top bit set: a short number's key, all digit or zero bytes,
        // never has it.
        return sum | (std::uint64_t{1} << 63);
    }

    [[gnu::noinline]] static void drawLongKeyAddends() {
        std::uint64_t draws = keySeed;
        nextKey(draws);  // keyFactor's
        for (std::uint32_t half = 0; half < longKeyHalves; half += 2) {
            const std::uint64_t key = nextKey(draws);
            longKeyAddends[half] = static_cast<std::uint32_t>(key);
            longKeyAddends[half + 1] = static_cast<std::uint32_t>(key >> 32);
        }
        longKeyAddendsDrawn = true;
    }

    // The next of a run of keys drawn from one seed, each a mix of all of the
    // seed's bits: a step of 0x9E3779B97F4A7C15, then two rounds of
    // shift-xor and multiplication.
    static std::uint64_t nextKey(std::uint64_t& draws) {
        draws += 0x9E3779B97F4A7C15u;
        std::uint64_t key = draws;
        key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9u;
        key = (key ^ (key >> 27)) * 0x94D049BB133111EBu;
        return key ^ (key >> 31);
    }

    // The run's seed of keys, which no input can foresee (schools_lists.cpp).
    static std::uint64_t drawKeySeed();
};

}  // namespace schools
