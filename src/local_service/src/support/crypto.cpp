/*
 * Wraps OpenSSL's random source, digests and key derivation, gives their results as text, and
 * builds password hashes, tokens and identifiers on top. A password hash is one string that
 * carries its own method, rounds and salt; checking splits it again, derives with those values and
 * compares the hexadecimal digits. Failures of the library calls are thrown, never returned as an
 * empty or partial result, while a stored hash that cannot be read simply does not match.
 */
#include "support/crypto.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace kavelo::local_service {

// Throws when the generator fails, so no caller goes on with the zero bytes the string starts
// with.
std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("random source failed");
  }
  return bytes;
}

std::string base64url_encode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // Room for whole groups of four, an upper bound: 32 bytes reserve 44 characters and use 43, as
  // there is no padding.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t index = 0;
  for (; index + 3 <= bytes.size(); index += 3) {
    // The casts through unsigned char keep a byte of 0x80 or more from being sign-extended over
    // its neighbours. The three bytes of "Man" give "TWFu".
    const auto chunk = (std::uint32_t{static_cast<unsigned char>(bytes[index])} << 16) |
                       (std::uint32_t{static_cast<unsigned char>(bytes[index + 1])} << 8) |
                       std::uint32_t{static_cast<unsigned char>(bytes[index + 2])};
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(alphabet[(chunk >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - index;
  // One byte left makes two characters and two make three, with the missing low bits zero: a lone
  // 0xFF becomes "_w".
  if (rest > 0) {
    std::uint32_t chunk = std::uint32_t{static_cast<unsigned char>(bytes[index])} << 16;
    if (rest == 2) chunk |= std::uint32_t{static_cast<unsigned char>(bytes[index + 1])} << 8;
    text.push_back(alphabet[(chunk >> 18) & 63]);
    text.push_back(alphabet[(chunk >> 12) & 63]);
    if (rest == 2) text.push_back(alphabet[(chunk >> 6) & 63]);
  }
  return text;
}

// The high half comes first and leading zeros stay, so the text is exactly twice as long as the
// input; is_hex_digest relies on that for its 64.
std::string hex_encode(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    text.push_back(digits[(static_cast<unsigned char>(byte) >> 4) & 15]);
    text.push_back(digits[static_cast<unsigned char>(byte) & 15]);
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha-256 failed");
  }
  // The buffer fits the largest digest OpenSSL has; only the `length` bytes actually written are
  // encoded.
  return hex_encode({reinterpret_cast<const char*>(digest.data()), length});
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
           &length) == nullptr) {
    throw std::runtime_error("hmac failed");
  }
  return hex_encode({reinterpret_cast<const char*>(digest.data()), length});
}

std::string pbkdf2_sha256_hex(std::string_view password, std::string_view salt, std::uint32_t rounds) {
  std::array<unsigned char, 32> derived{};
  // The rounds are checked first because OpenSSL takes them as an int.
  if (rounds == 0 || rounds > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(rounds), EVP_sha256(), static_cast<int>(derived.size()), derived.data()) != 1) {
    throw std::runtime_error("pbkdf2 failed");
  }
  return hex_encode({reinterpret_cast<const char*>(derived.data()), derived.size()});
}

namespace {

// Written into new hashes and required when reading them, so changing it makes the stored ones
// unreadable.
constexpr std::string_view hash_method = "pbkdf2-sha256";
// First-form hashes do not record their rounds; with another value here none of them would match.
constexpr std::uint32_t first_form_rounds = 10'000;
// Above this a stored hash is taken for damage, not checked: it would hold a worker for minutes.
constexpr std::uint32_t most_rounds = 10'000'000;

// The views point into the strings given to read_stored_hash, which must outlive this.
struct StoredHash {
  std::uint32_t rounds = 0;
  std::string_view salt;
  std::string_view derived;
  bool first_form = false;
};

// Lower case only, as hex_encode writes it: digests are compared as text, so upper-case digits
// could not match.
bool is_hex_digest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<StoredHash> read_stored_hash(std::string_view stored, std::string_view legacy_salt) {
  // Bare digits mean the first form; the newer one contains '$' and cannot be mistaken for it.
  // Without its separate salt a first-form hash cannot be checked.
  if (is_hex_digest(stored)) {
    if (legacy_salt.empty()) return std::nullopt;
    return StoredHash{first_form_rounds, legacy_salt, stored, true};
  }
  // "<method>$<rounds>$<salt>$<hex>"
  std::vector<std::string_view> pieces;
  // Stops at a fifth piece, which is enough to refuse the text however many '$' follow. An empty
  // text gives one empty piece and is refused too.
  for (std::size_t start = 0;;) {
    const auto end = stored.find('$', start);
    pieces.push_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos || pieces.size() > 4) break;
    start = end + 1;
  }
  if (pieces.size() != 4 || pieces[0] != hash_method || pieces[2].empty() || !is_hex_digest(pieces[3])) {
    return std::nullopt;
  }
  std::uint32_t rounds = 0;
  const auto [end, error] = std::from_chars(pieces[1].data(), pieces[1].data() + pieces[1].size(), rounds);
  // The whole piece must be a number: "10000x", an empty piece and a value too large for 32 bits
  // are all refused.
  if (error != std::errc{} || end != pieces[1].data() + pieces[1].size() || rounds == 0 || rounds > most_rounds) {
    return std::nullopt;
  }
  return StoredHash{rounds, pieces[2], pieces[3], false};
}

}  // namespace

// The salt is fresh for each call, so equal passwords get different hashes. It is used as its 32
// hexadecimal digits, not as the raw bytes, and check_password does the same; having no '$', it
// cannot upset the splitting.
std::string make_password_hash(std::string_view password, std::uint32_t rounds) {
  const std::string salt = hex_encode(random_bytes(16));
  return std::string(hash_method) + "$" + std::to_string(rounds) + "$" + salt + "$" +
         pbkdf2_sha256_hex(password, salt, rounds);
}

PasswordCheck check_password(std::string_view password, std::string_view stored, std::string_view legacy_salt,
                             std::uint32_t rounds) {
  const auto hash = read_stored_hash(stored, legacy_salt);
  PasswordCheck check;
  // Rounds already paid for. With 10,000 stored and 600,000 asked for, the padding below runs
  // 590,000; with no readable hash it runs all 600,000.
  std::uint32_t spent = 0;
  if (hash) {
    check.matches = equal_in_constant_time(pbkdf2_sha256_hex(password, hash->salt, hash->rounds), hash->derived);
    // Set from the stored form alone, even for a wrong password, so it means something only
    // together with `matches`.
    check.outdated = hash->first_form || hash->rounds < rounds;
    spent = hash->rounds;
  }
  // Whatever is stored (or nothing), the check costs what the current rounds cost.
  if (spent < rounds) pbkdf2_sha256_hex(password, "padding", rounds - spent);
  return check;
}

bool equal_in_constant_time(std::string_view left, std::string_view right) {
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both.
  return left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

// The 32 bytes become 43 characters that need no escaping in a URL.
std::string new_token() { return base64url_encode(random_bytes(32)); }

std::string new_hex_id() { return hex_encode(random_bytes(16)); }

}  // namespace kavelo::local_service
