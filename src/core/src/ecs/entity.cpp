/*
 * Renders entities as text through their fmt formatter, for strings and streams alike.
 */
#include "quillmere/core/ecs/entity.hpp"

#include <ostream>

namespace quillmere::core {

std::string to_string(Entity entity) { return fmt::format("{}", entity); }

std::ostream& operator<<(std::ostream& out, Entity entity) { return out << to_string(entity); }

}  // namespace quillmere::core
