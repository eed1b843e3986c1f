/*
 * Parses JSON text into a tree of Node values that remember where each token ended, so later
 * errors can name a line and column. The parser reads through TrackingIterator, which writes the
 * address of the last character read into a pointer shared with TreeBuilder. The builder turns
 * each parser event into a Node, keeps open containers on a stack and attaches a container to its
 * parent when it closes. The first error stops the parse and is returned in place of the tree.
 */
#include "quillmere/core/json/typed_json.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"

namespace quillmere::core::typed_json {
namespace {

// Walks the text for the SAX reader and remembers the last character it handed over, which is where the
// token just reported ends (numbers are reported one character after their end).
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The pointer behind last is shared by all copies of the iterator and by the builder, and must
  // outlive them.
  TrackingIterator(const char* at, const char** last) : at_(at), last_(last) {}
  reference operator*() const {
    *last_ = at_;
    return *at_;
  }
  TrackingIterator& operator++() {
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    auto copy = *this;
    ++at_;
    return copy;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char** last_;
};

std::string line_and_column(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format(" at line {}, column {}", line, offset - line_start + 1);
}

// Receives the parser's events; returning false from one of them stops the parse. The stack holds
// the containers that are still open, innermost last, and root_ is filled once the outermost value
// is complete.
class TreeBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  TreeBuilder(const char* begin, const char** last) : begin_(begin), last_(last) {}

  bool null() { return value(Node{}); }
  bool boolean(bool v) {
    Node node;
    node.kind = Node::Kind::Boolean;
    node.boolean = v;
    return value(std::move(node));
  }
  bool number_integer(number_integer_t v) {
    Node node;
    node.kind = Node::Kind::Integer;
    node.integer = v;
    return value(std::move(node), true);
  }
  bool number_unsigned(number_unsigned_t v) {
    Node node;
    node.kind = Node::Kind::Unsigned;
    node.unsigned_value = v;
    return value(std::move(node), true);
  }
  bool number_float(number_float_t v, const string_t&) {
    Node node;
    node.kind = Node::Kind::Float;
    node.floating = v;
    return value(std::move(node), true);
  }
  bool string(string_t& v) {
    Node node;
    node.kind = Node::Kind::String;
    // The parser passes its string by mutable reference, so the text can be moved out instead of
    // copied.
    node.string = std::move(v);
    return value(std::move(node));
  }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) {
    if (too_deep()) return false;
    Node node;
    node.kind = Node::Kind::Object;
    stack_.push_back(std::move(node));
    return true;
  }
  bool key(string_t& k) {
    Node::Member member;
    member.key = std::move(k);
    member.key_end = offset();
    // The member is added with a default value, which attach fills in when the value that follows
    // is complete.
    stack_.back().members.push_back(std::move(member));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    if (too_deep()) return false;
    Node node;
    node.kind = Node::Kind::Array;
    stack_.push_back(std::move(node));
    return true;
  }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) {
    std::string description = ex.what();
    // nlohmann's text starts with its own id and position; keep the description and add ours in one form.
    if (const auto column = description.find(", column "); column != std::string::npos) {
      if (const auto colon = description.find(": ", column); colon != std::string::npos) {
        description = description.substr(colon + 2);
      }
    } else if (const auto bracket = description.find("] "); bracket != std::string::npos) {
      // Some errors carry no column, such as a number too large for a double; for those only the
      // bracketed id is cut off.
      description = description.substr(bracket + 2);
    }
    const std::size_t at = offset();
    // A finished root with nothing open means the parser met more text after a complete value, as
    // in "1 x".
    if (root_ && stack_.empty()) {
      error_ = "trailing characters" + position(at);
    } else {
      error_ = description + position(at);
    }
    return false;
  }

  std::expected<Node, std::string> result(std::string_view text) && {
    text_ = text;
    // Checked before the root, since trailing characters leave both a complete root and an error.
    if (!error_.empty()) return std::unexpected(std::move(error_));
    if (!root_) return std::unexpected("EOF while parsing a value" + position(text.size()));
    return std::move(*root_);
  }

  // Must run before parsing starts, because error positions are worked out from the text while
  // events arrive.
  void set_text(std::string_view text) { text_ = text; }

 private:
  // The pointer is null until the first character is read, which counts as offset 0.
  std::size_t offset() const { return *last_ ? static_cast<std::size_t>(*last_ - begin_) : 0; }
  std::string position(std::size_t at) const { return line_and_column(text_, at); }

  // Refuses one more open array or object past the limit, before any of the deep tree is built.
  bool too_deep() {
    // The stack size is the number of open containers, so exactly max_nesting levels are accepted
    // and the next one is refused.
    if (stack_.size() < json_decode::max_nesting) return false;
    error_ = "recursion limit exceeded" + position(offset());
    return true;
  }

  bool value(Node node, bool number = false) {
    // A number is reported after the character that ended it was read.
    std::size_t at = offset();
    // A JSON number ends in a digit, so any other last character is the one that ended it. In
    // "[12,4]" the comma at offset 3 has been read when 12 is reported, and the end becomes 2. At
    // the end of the text the last character is the digit itself and nothing is taken off.
    if (number && at > 0 && *last_ && !std::isdigit(static_cast<unsigned char>(**last_))) --at;
    node.end = at;
    return attach(std::move(node));
  }
  bool close() {
    // Moved off the stack first, so that attach sees the parent on top, or an empty stack for the
    // root.
    Node node = std::move(stack_.back());
    stack_.pop_back();
    node.end = offset();
    return attach(std::move(node));
  }
  bool attach(Node node) {
    if (stack_.empty()) {
      root_ = std::move(node);
    } else if (stack_.back().kind == Node::Kind::Array) {
      stack_.back().items.push_back(std::move(node));
    } else {
      // The value belongs to the newest member, since the key event always comes just before it.
      stack_.back().members.back().value = std::move(node);
    }
    return true;
  }

  const char* begin_;
  const char** last_;
  std::string_view text_;
  std::vector<Node> stack_;
  std::optional<Node> root_;
  std::string error_;
};

}  // namespace

// Takes the tree apart with a list on the heap instead of letting destructors call each other
// level by level, so a deep tree does not use up the call stack.
Node::~Node() {
  // Leaves and nodes whose children were already taken stop here, which ends the recursion.
  if (items.empty() && members.empty()) return;
  std::vector<Node> pending;
  const auto take_children = [&pending](Node& node) {
    for (Node& item : node.items) pending.push_back(std::move(item));
    for (Node::Member& member : node.members) pending.push_back(std::move(member.value));
    node.items.clear();
    node.members.clear();
  };
  take_children(*this);
  while (!pending.empty()) {
    Node node = std::move(pending.back());
    pending.pop_back();
    // The children move to the list before node goes out of scope, so its own destructor finds
    // nothing left to do.
    take_children(node);
  }
}

std::string Document::at(std::size_t offset) const { return line_and_column(text, offset); }

std::expected<Node, std::string> parse(std::string_view text) {
  const char* last = nullptr;
  TreeBuilder builder(text.data(), &last);
  builder.set_text(text);
  TrackingIterator first(text.data(), &last);
  TrackingIterator end(text.data() + text.size(), &last);
  // The returned flag is not needed, since the builder keeps the error. The last two arguments
  // make text after the value an error and disallow comments.
  nlohmann::json::sax_parse(first, end, &builder, nlohmann::json::input_format_t::json, true, false);
  return std::move(builder).result(text);
}

// Words a value for error messages: both integer kinds read the same, so 3 and -3 give integer `3`
// and integer `-3`, while containers are named without their contents.
std::string describe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null:
      return "null";
    case Node::Kind::Boolean:
      return fmt::format("boolean `{}`", node.boolean);
    case Node::Kind::Integer:
      return fmt::format("integer `{}`", node.integer);
    case Node::Kind::Unsigned:
      return fmt::format("integer `{}`", node.unsigned_value);
    case Node::Kind::Float:
      return fmt::format("floating point `{}`", json_decode::display_float(node.floating));
    case Node::Kind::String:
      return "string " + json_decode::quoted(node.string);
    case Node::Kind::Array:
      return "sequence";
    case Node::Kind::Object:
      return "map";
  }
  return "value";
}

}  // namespace quillmere::core::typed_json
