#pragma once

// A property change the panels send for frames, read once and then applied to each listed frame.

#include <optional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "model/frame_codec.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {

struct FramePropertyChange {
  FrameStyleValues style;  // flat keys first, the "stroke" and "fill" objects filling what they left out
  std::optional<std::string> notes;
  // A title colour, title fill or title fill opacity was given, or the title fill is "none".
  bool restyles_title = false;
};

// Every key that is missing, of another JSON type or does not parse counts as absent; a negative or
// fractional percentage too; a negative stroke width becomes 0. Never fails.
FramePropertyChange read_frame_property_change(const nlohmann::json& change);

// The change applied to the frame's own values (notes, fill, stroke, stroke style, title colours).
void apply_frame_property_change(Frame& frame, const FramePropertyChange& change);

// For each listed frame in order (other entities are skipped): the change on its Frame, then a solid Fill of
// its fill colour, the border rebuilt from its BoundingBox, the title box restyled when the change asks for
// it, each recorded as changed, and the Frame recorded last. Emits no command: the caller records the
// components before and after.
void apply_frame_properties(core::WorldContext& world, std::span<const core::Entity> entities,
                            const FramePropertyChange& change);

}  // namespace quillmere::plugins::frame
