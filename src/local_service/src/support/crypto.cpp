#include "support/crypto.hpp"

#include <array>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace kavelo::local_service {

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
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t index = 0;
  for (; index + 3 <= bytes.size(); index += 3) {
    const auto chunk = (std::uint32_t{static_cast<unsigned char>(bytes[index])} << 16) |
                       (std::uint32_t{static_cast<unsigned char>(bytes[index + 1])} << 8) |
                       std::uint32_t{static_cast<unsigned char>(bytes[index + 2])};
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(alphabet[(chunk >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - index;
  if (rest > 0) {
    std::uint32_t chunk = std::uint32_t{static_cast<unsigned char>(bytes[index])} << 16;
    if (rest == 2) chunk |= std::uint32_t{static_cast<unsigned char>(bytes[index + 1])} << 8;
    text.push_back(alphabet[(chunk >> 18) & 63]);
    text.push_back(alphabet[(chunk >> 12) & 63]);
    if (rest == 2) text.push_back(alphabet[(chunk >> 6) & 63]);
  }
  return text;
}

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

std::string password_hash(std::string_view password, std::string_view salt) {
  constexpr int iterations = 10000;
  std::array<unsigned char, 32> derived{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(derived.size()), derived.data()) != 1) {
    throw std::runtime_error("pbkdf2 failed");
  }
  return hex_encode({reinterpret_cast<const char*>(derived.data()), derived.size()});
}

bool equal_in_constant_time(std::string_view left, std::string_view right) {
  return left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

std::string new_token() { return base64url_encode(random_bytes(32)); }

std::string new_hex_id() { return hex_encode(random_bytes(16)); }

}  // namespace kavelo::local_service
