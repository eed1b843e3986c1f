#include "quillmere/client/oauth/pkce.hpp"

#include <array>
#include <cstdint>
#include <stdexcept>

#include <openssl/rand.h>

#include "quillmere/client/util/encoding.hpp"

namespace quillmere::client {

namespace {

std::string random_base64url() {
  std::array<std::uint8_t, 32> bytes{};
  // Without the system's random source no secret can be made, which is a program error.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("no random source");
  return base64url_encode(bytes);
}

}  // namespace

std::string new_code_verifier() { return random_base64url(); }

std::string code_challenge(std::string_view verifier) {
  Sha256 digest;
  digest.update(verifier);
  const auto hash = digest.finish();
  return base64url_encode(hash);
}

std::string new_oauth_state() { return random_base64url(); }

}  // namespace quillmere::client
