/*
 * Gives an entity's text form by delegating to its fmt formatter.
 */
#include "quillmere/core/entity.hpp"

namespace quillmere::core {

std::string to_string(Entity entity) { return fmt::format("{}", entity); }

}  // namespace quillmere::core
