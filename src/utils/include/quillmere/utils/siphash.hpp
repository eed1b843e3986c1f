#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillmere::utils {

// SipHash with `CompressionRounds` rounds per block and `FinalRounds` finalisation rounds, fed
// incrementally. Writes are concatenated, so splitting the input differently gives the same value. Cache file
// names and change signatures are compared across runs and machines, so the value must never depend on the
// platform. Instantiated for 1-3 and 2-4 only.
template <int CompressionRounds, int FinalRounds>
class SipHasher {
 public:
  explicit SipHasher(std::uint64_t key0 = 0, std::uint64_t key1 = 0);

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  // A text as a hashed key: its bytes followed by one 0xFF byte, so that ("ab", "c") and ("a", "bc")
  // fed in sequence differ.
  void write_str(std::string_view text);
  void write_u8(std::uint8_t value);
  // Little-endian byte order, whatever the host's.
  void write_u32(std::uint32_t value);
  void write_u64(std::uint64_t value);

  // The value of everything written so far; the hasher can go on being fed afterwards.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // bytes not yet forming a whole 8-byte block, little-endian
  std::size_t tail_length_ = 0;
  std::uint64_t total_length_ = 0;
};

extern template class SipHasher<1, 3>;
extern template class SipHasher<2, 4>;

// SipHash-1-3: one compression round, three finalisation rounds.
using SipHasher13 = SipHasher<1, 3>;
// SipHash-2-4, the reference variant: two compression rounds, four finalisation rounds.
using SipHasher24 = SipHasher<2, 4>;

// SipHash-1-3 of one byte sequence.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t key0 = 0, std::uint64_t key1 = 0);

// SipHash-2-4 of one byte sequence.
std::uint64_t siphash24(std::string_view bytes, std::uint64_t key0 = 0, std::uint64_t key1 = 0);

}  // namespace quillmere::utils
