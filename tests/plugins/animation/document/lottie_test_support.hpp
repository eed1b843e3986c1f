#pragma once

// Reading Lottie records from short JSON texts in tests: the text is parsed to the tree the reader walks,
// and a fault's message is compared without its position, which the tests of positions check on their own.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "document/read/read_error.hpp"
#include "quillmere/core/json/typed_json.hpp"

namespace quillmere::plugins::animation::lottie::test {

// `read(document, root)` on the tree of `text`; a text that is not JSON fails the test.
template <typename Read>
auto read_text_with(std::string_view text, Read read) -> decltype(read(std::declval<const core::typed_json::Document&>(),
                                                                       std::declval<const core::typed_json::Node&>())) {
  auto root = core::typed_json::parse(text);
  if (!root) {
    ADD_FAILURE() << "not JSON: " << text << ": " << root.error();
    return std::unexpected(LottieReadError{LottieReadErrorKind::Syntax, root.error()});
  }
  const core::typed_json::Document document{text, std::move(*root)};
  return read(document, document.root);
}

// The message up to " at line ...".
inline std::string without_position(const std::string& message) {
  const auto at = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(0, at);
}

struct ExpectedFault {
  LottieReadErrorKind kind;
  std::string message;  // without the position
};

inline void expect_fault(const LottieReadError& error, const ExpectedFault& expected) {
  EXPECT_EQ(error.kind, expected.kind) << error.message;
  EXPECT_EQ(without_position(error.message), expected.message);
  EXPECT_NE(error.message.find(" at line "), std::string::npos) << error.message;
}

// Documents from short fragments: the six required keys of a document, then `members` ("\"layers\": [...]").
inline std::string document_text(std::string_view members = {}) {
  std::string text = R"({"v": "5.7.0", "fr": 30, "ip": 0, "op": 60, "w": 512, "h": 256)";
  if (!members.empty()) text += ", " + std::string(members);
  return text + "}";
}

// A layer of type `ty` with an empty transform, then `members`.
inline std::string layer_text(int ty, std::string_view members = {}) {
  std::string text = R"({"ty": )" + std::to_string(ty) + R"(, "ks": {})";
  if (!members.empty()) text += ", " + std::string(members);
  return text + "}";
}

// A document whose "layers" are `layers`, joined.
inline std::string layers_document(std::initializer_list<std::string> layers) {
  std::string list;
  for (const auto& layer : layers) list += (list.empty() ? "" : ", ") + layer;
  return document_text(R"("layers": [)" + list + "]");
}

// A shape layer whose "shapes" are `shapes` (the JSON array's inside).
inline std::string shapes_document(std::string_view shapes) {
  return layers_document({layer_text(4, R"("shapes": [)" + std::string(shapes) + "]")});
}

}  // namespace quillmere::plugins::animation::lottie::test
