#include "quillmere/core/ecs/world_error.hpp"

#include <ostream>

namespace quillmere::core {
namespace {

// A text as a double-quoted literal with backslash escapes, so that the text form can be read back
// unambiguously whatever the name holds.
std::string quoted_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string to_string(const WorldError& error) {
  if (const auto* missing = error.as_entity_not_found()) {
    return fmt::format("EntityNotFound({})", missing->entity);
  }
  return fmt::format("ComponentNotFound({})", quoted_literal(error.as_component_not_found()->type_name));
}

std::ostream& operator<<(std::ostream& out, const WorldError& error) { return out << to_string(error); }

}  // namespace quillmere::core
