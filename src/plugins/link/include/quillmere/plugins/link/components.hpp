#pragma once

#include <string_view>

#include "quillmere/core/components/entity_link.hpp"

namespace quillmere::plugins::link {

// An element's link (kept in the core, whose in-board link index reads it) under its record's key.
using core::EntityLink;
inline constexpr std::string_view link_key = "link";

}  // namespace quillmere::plugins::link
