#pragma once

// A JSON tree that keeps where each value and key ended in the text, so that a strict typed mapping of the
// tree (the font configuration, the vector atlas metadata, Lottie documents) can name a fault and its line
// and column, and that keeps repeated keys (the plain nlohmann value would silently keep one of them). The
// whole text is parsed before any record is read, so a syntax fault or too deep a nesting is always the
// fault reported, wherever it lies.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::core::typed_json {

struct Node {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  struct Member;

  Kind kind = Kind::Null;
  bool boolean = false;
  // Integers keep the parser's kinds: `Unsigned` for every integer written without a sign, `Integer` for a
  // negative one; a number written with a fraction or an exponent, or beyond 64 bits, is a `Float`.
  std::int64_t integer = 0;
  std::uint64_t unsigned_value = 0;
  double floating = 0.0;
  std::string string;
  std::vector<Node> items;
  std::vector<Member> members;  // in document order, repeated keys included
  std::size_t end = 0;          // byte offset of the value's last character

  Node() = default;
  Node(const Node&) = default;
  Node(Node&&) noexcept = default;
  Node& operator=(const Node&) = default;
  Node& operator=(Node&&) noexcept = default;
  // Frees the children level by level on a list of its own, so that a deep tree never recurses.
  ~Node();

  bool is_number() const { return kind == Kind::Integer || kind == Kind::Unsigned || kind == Kind::Float; }
};

struct Node::Member {
  std::string key;
  std::size_t key_end = 0;
  Node value;
};

// A document: its text (for line and column) and its root value.
struct Document {
  std::string_view text;
  Node root;

  std::string at(std::size_t offset) const;  // " at line L, column C"
  std::string error(const Node& node, std::string_view message) const { return std::string(message) + at(node.end); }
};

// Parses one JSON value surrounded by optional white space; anything else after it is an error ("trailing
// characters"), and so is nesting arrays and objects deeper than the shared limit for outside text
// ("recursion limit exceeded"), counted while parsing. Errors end with the position, as `Document::at`.
std::expected<Node, std::string> parse(std::string_view text);

// How a message names a value, in the words of the core's JSON messages: "null", "boolean `true`",
// "integer `5`", "floating point `0.5`", "string \"text\"", "sequence", "map".
std::string describe(const Node& node);

}  // namespace quillmere::core::typed_json
