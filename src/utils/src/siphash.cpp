/*
 * Computes the keyed SipHash of a byte stream, with the round counts as template parameters. The
 * constructor mixes two key words into four state words, writes gather bytes into little-endian
 * 64-bit blocks for compress, and up to seven leftover bytes wait in the tail. finish works on a
 * copy of the state, so a hasher can give its value and still be written to. How the input is
 * split among writes does not change the result.
 */
#include "quillmere/utils/siphash.hpp"

#include <bit>

namespace quillmere::utils {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;
};

inline void sip_round(State& s) {
  s.v0 += s.v1;
  s.v1 = std::rotl(s.v1, 13);
  s.v1 ^= s.v0;
  s.v0 = std::rotl(s.v0, 32);
  s.v2 += s.v3;
  s.v3 = std::rotl(s.v3, 16);
  s.v3 ^= s.v2;
  s.v0 += s.v3;
  s.v3 = std::rotl(s.v3, 21);
  s.v3 ^= s.v0;
  s.v2 += s.v1;
  s.v1 = std::rotl(s.v1, 17);
  s.v1 ^= s.v2;
  s.v2 = std::rotl(s.v2, 32);
}

inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

template <int C, int D>
SipHasher<C, D>::SipHasher(std::uint64_t key0, std::uint64_t key1)
    : v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

template <int C, int D>
void SipHasher<C, D>::compress(std::uint64_t block) {
  State s{v0_, v1_, v2_, v3_ ^ block};
  for (int round = 0; round < C; ++round) sip_round(s);
  s.v0 ^= block;
  v0_ = s.v0, v1_ = s.v1, v2_ = s.v2, v3_ = s.v3;
}

template <int C, int D>
void SipHasher<C, D>::write(std::span<const std::uint8_t> bytes) {
  total_length_ += bytes.size();
  std::size_t offset = 0;
  // Top up the tail left by an earlier write first. The loop ends with the input used up or the
  // tail empty, and the empty tail is what lets whole blocks be read straight from the input
  // below.
  while (tail_length_ != 0 && offset < bytes.size()) {
    tail_ |= static_cast<std::uint64_t>(bytes[offset++]) << (8 * tail_length_);
    if (++tail_length_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_length_ = 0;
    }
  }
  for (; offset + 8 <= bytes.size(); offset += 8) compress(load_le64(bytes.data() + offset));
  for (; offset < bytes.size(); ++offset) {
    tail_ |= static_cast<std::uint64_t>(bytes[offset]) << (8 * tail_length_++);
  }
}

template <int C, int D>
void SipHasher<C, D>::write(std::string_view bytes) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The closing 0xFF byte cannot occur in UTF-8, so it marks where a text ends: "ab" then "c" hashes
// differently from "a" then "bc".
template <int C, int D>
void SipHasher<C, D>::write_str(std::string_view text) {
  write(text);
  write_u8(0xFF);
}

template <int C, int D>
void SipHasher<C, D>::write_u8(std::uint8_t value) { write(std::span(&value, 1)); }

template <int C, int D>
void SipHasher<C, D>::write_u32(std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  write(std::span(bytes));
}

template <int C, int D>
void SipHasher<C, D>::write_u64(std::uint64_t value) {
  // On a block boundary the value is the next block itself: signatures hash runs of words this way.
  if (tail_length_ == 0) {
    // This path bypasses write, so it must count the eight bytes itself or finish would mix in a
    // wrong length.
    total_length_ += 8;
    compress(value);
    return;
  }
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  write(std::span(bytes));
}

template <int C, int D>
std::uint64_t SipHasher<C, D>::finish() const {
  // The length's low byte takes the top eight bits, which the tail of at most seven bytes leaves
  // clear. Bytes 01 02 03 give 0x0300000000030201.
  const std::uint64_t last = ((total_length_ & 0xFF) << 56) | tail_;
  State s{v0_, v1_, v2_, v3_ ^ last};
  for (int round = 0; round < C; ++round) sip_round(s);
  s.v0 ^= last;
  s.v2 ^= 0xFF;
  for (int round = 0; round < D; ++round) sip_round(s);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The member templates are defined in this source file, so a new pair of round counts needs its
// own instantiation here.
template class SipHasher<1, 3>;
template class SipHasher<2, 4>;

std::uint64_t siphash13(std::string_view bytes, std::uint64_t key0, std::uint64_t key1) {
  SipHasher13 hasher(key0, key1);
  hasher.write(bytes);
  return hasher.finish();
}

std::uint64_t siphash24(std::string_view bytes, std::uint64_t key0, std::uint64_t key1) {
  SipHasher24 hasher(key0, key1);
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace quillmere::utils
