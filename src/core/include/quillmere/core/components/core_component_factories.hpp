#pragma once

#include <memory>
#include <vector>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::core {

// The twelve factories of the core components, in registration order: transform, bounds, locked,
// entity_type, layer.back, layer.overlay, parent, group, group.members, group.member, fixed_screen_size,
// disable-shape-text.
std::vector<std::unique_ptr<ComponentFactory>> make_core_component_factories();

}  // namespace quillmere::core
