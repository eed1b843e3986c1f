#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavelo::local_service {

// Bytes from the system's random source (OpenSSL's generator).
std::string random_bytes(std::size_t count);

// RFC 4648 Base64 with the URL-safe alphabet and no padding.
std::string base64url_encode(std::string_view bytes);

std::string hex_encode(std::string_view bytes);

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// HMAC-SHA-256 of a message under a key, as hexadecimal digits.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// A slow salted hash for stored passwords (PBKDF2-HMAC-SHA-256), as hexadecimal digits.
std::string password_hash(std::string_view password, std::string_view salt);

// Compares two texts in time that does not depend on where they first differ.
bool equal_in_constant_time(std::string_view left, std::string_view right);

// A new bearer token: 32 random bytes in Base64url.
std::string new_token();

// A random identifier of 32 lower-case hexadecimal digits.
std::string new_hex_id();

}  // namespace kavelo::local_service
