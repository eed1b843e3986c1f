#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quillmere::client {

// RFC 4648 Base64 with the URL-safe alphabet and no "=" padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);

// 16 bytes from the system's random source with the version (4) and RFC 4122 variant bits, as 36
// lower-case characters in groups of 8-4-4-4-12.
std::string new_uuid_v4_string();

// An incremental SHA-256 digest.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  std::array<std::uint8_t, 32> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillmere::client
