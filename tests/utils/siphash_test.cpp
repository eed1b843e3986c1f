/*
 * Pins SipHash-1-3 and SipHash-2-4 to known values, both through the one-shot functions and
 * through the hashers that take their input in pieces. A hash must depend on the bytes alone, not
 * on how the writes divide them. Helpers that write strings and integers are checked by hashing
 * the bytes they should produce.
 */
#include "quillmere/utils/siphash.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

using quillmere::utils::SipHasher13;
using quillmere::utils::siphash13;

// Expected values from CPython's bytes hash, which is SipHash-1-3 with zero keys under PYTHONHASHSEED=0:
//   PYTHONHASHSEED=0 python3 -c "print('%016x' % (hash(b'a') & (2**64-1)))"
struct HashCase {
  const char* input;
  std::uint64_t expected;
};

constexpr HashCase oracle_cases[] = {
    {"a", 0x407448d2b89b1813ULL},
    {"abcdefgh", 0x3f7b849c0b8e35eaULL},  // one whole block
    {"abcdefghijklmnopq", 0x61c47e6da27eacccULL},  // two blocks and a tail
};

TEST(SipHash13, MatchesIndependentOracle) {
  for (const auto& c : oracle_cases) EXPECT_EQ(siphash13(c.input), c.expected) << c.input;
}

TEST(SipHash13, SplitWritesGiveTheSameValue) {
  const std::string input = "abcdefghijklmnopq";
  // Tries every pair of cut points in the 17 bytes, 171 in all, empty writes included. The cuts
  // fall before, on and after the block edges at 8 and 16, where leftover bytes have to be carried
  // into the next write.
  for (std::size_t first = 0; first <= input.size(); ++first) {
    for (std::size_t second = first; second <= input.size(); ++second) {
      SipHasher13 hasher;
      hasher.write(std::string_view(input).substr(0, first));
      hasher.write(std::string_view(input).substr(first, second - first));
      hasher.write(std::string_view(input).substr(second));
      // The same value as for this input in oracle_cases.
      EXPECT_EQ(hasher.finish(), 0x61c47e6da27eacccULL) << first << "/" << second;
    }
  }
}

// The byte 0xFF never occurs in UTF-8, so it marks where a string ends: writing "ab" then "c"
// differs from writing "a" then "bc".
TEST(SipHash13, WriteStrAppendsFfByte) {
  SipHasher13 text;
  text.write_str("ab");
  EXPECT_EQ(text.finish(), siphash13(std::string("ab\xff")));
}

TEST(SipHash13, IntegersAreLittleEndian) {
  SipHasher13 as_integers;
  // The lowest byte goes first, so this gives 01 to 08 and the next write 09 to 0c.
  as_integers.write_u64(0x0807060504030201ULL);
  as_integers.write_u32(0x0c0b0a09U);
  EXPECT_EQ(as_integers.finish(), siphash13(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c")));
}

// Fails if the keys are accepted but not mixed into the state.
TEST(SipHash13, KeysChangeTheValue) { EXPECT_NE(siphash13("a", 1, 0), siphash13("a")); }

// The reference vectors of SipHash-2-4: key 00 01 .. 0f, message 00 01 .. (n - 1).
TEST(SipHash24, MatchesReferenceVectors) {
  // The key bytes are read as two little-endian words, so byte 00 is the lowest of key0 and byte
  // 08 the lowest of key1.
  const std::uint64_t key0 = 0x0706050403020100ULL;
  const std::uint64_t key1 = 0x0f0e0d0c0b0a0908ULL;
  struct Vector {
    std::size_t length;
    std::uint64_t expected;
  };
  constexpr Vector vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {8, 0x93f5f5799a932462ULL},   // one whole block
      {15, 0xa129ca6149be45e5ULL},  // a block and a seven-byte tail
      {63, 0x958a324ceb064572ULL},
  };
  for (const Vector& v : vectors) {
    std::string message;
    // Built byte by byte because the message begins with a zero byte, which would end a C string
    // at once.
    for (std::size_t i = 0; i < v.length; ++i) message.push_back(static_cast<char>(i));
    EXPECT_EQ(quillmere::utils::siphash24(message, key0, key1), v.expected) << v.length;
    quillmere::utils::SipHasher24 split(key0, key1);
    // Cuts at a third of the length: 15 bytes become 5 and 10, 63 become 21 and 42, and 0 gives
    // two empty writes.
    split.write(std::string_view(message).substr(0, v.length / 3));
    split.write(std::string_view(message).substr(v.length / 3));
    EXPECT_EQ(split.finish(), v.expected) << "split " << v.length;
  }
}

// Fails if both variants run the same number of rounds.
TEST(SipHash24, DiffersFromSipHash13) { EXPECT_NE(quillmere::utils::siphash24("a"), siphash13("a")); }

}  // namespace
