#pragma once

#include <expected>
#include <string>

namespace quillmere::plugins::animation::lottie {

// What kind of fault stopped the reading of a Lottie document; the message says it in words, with the
// position in the text.
enum class LottieReadErrorKind {
  Syntax,          // not one JSON value, text after it, or nested deeper than the shared limit
  MissingField,    // "missing field `k`"
  DuplicateField,  // "duplicate field `a`"
  InvalidType,     // "invalid type: <found>, expected <expectation>"
  InvalidValue,    // "invalid value: <found>, expected <expectation>"
  InvalidLength,   // "invalid length <n>, expected <expectation>"
};

struct LottieReadError {
  LottieReadErrorKind kind = LottieReadErrorKind::Syntax;
  std::string message;

  friend bool operator==(const LottieReadError&, const LottieReadError&) = default;
};

template <typename T>
using LottieRead = std::expected<T, LottieReadError>;

}  // namespace quillmere::plugins::animation::lottie
