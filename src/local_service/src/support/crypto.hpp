#pragma once

#include <cstddef>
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

// PBKDF2-HMAC-SHA-256 of a password over `rounds` rounds, 32 bytes as hexadecimal digits.
std::string pbkdf2_sha256_hex(std::string_view password, std::string_view salt, std::uint32_t rounds);

// Stored password hashes. The form made now names its method and rounds, "pbkdf2-sha256$<rounds>$<salt>$<hex>",
// so that the rounds can be raised later; the first form was the bare hex digits of 10,000 rounds, with the
// salt kept beside them.
std::string make_password_hash(std::string_view password, std::uint32_t rounds);

struct PasswordCheck {
  bool matches = false;
  bool outdated = false;  // matched a first-form hash or one of fewer rounds than asked for now
};

// Checks a password against a stored hash (`legacy_salt` is the salt kept beside a first-form hash). Takes at
// least as long as `rounds` rounds whatever is stored, a malformed or empty hash included: a login for an
// e-mail nobody has is checked against "" and takes as long as a wrong password.
PasswordCheck check_password(std::string_view password, std::string_view stored, std::string_view legacy_salt,
                             std::uint32_t rounds);

// Compares two texts in time that does not depend on where they first differ.
bool equal_in_constant_time(std::string_view left, std::string_view right);

// A new bearer token: 32 random bytes in Base64url.
std::string new_token();

// A random identifier of 32 lower-case hexadecimal digits.
std::string new_hex_id();

}  // namespace kavelo::local_service
