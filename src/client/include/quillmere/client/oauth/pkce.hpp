#pragma once

#include <string>
#include <string_view>

// Proof key for the code exchange (S256) and the state that ties a redirect to its request.
namespace quillmere::client {

// 32 bytes of the system's random source as URL-safe Base64 without padding: 43 characters.
std::string new_code_verifier();

// URL-safe Base64 without padding of the SHA-256 of the verifier's characters: 43 characters.
std::string code_challenge(std::string_view verifier);

// A fresh state value: 32 random bytes as URL-safe Base64 without padding.
std::string new_oauth_state();

}  // namespace quillmere::client
