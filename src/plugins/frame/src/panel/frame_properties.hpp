#pragma once

// The property object the panels and the title editor read of a selected frame.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {

// The "frame" object without "titleTextEntityId": the texts, the local size and the paint. A colour that
// draws nothing (alpha or stroke width 0 or less) is written as "none"; opacities as whole percentages.
nlohmann::json frame_panel_object(const Frame& frame, float width, float height);

// The "shape" object: the paint as the shape panels read it, with the title colours and "isFrame" true.
nlohmann::json frame_shape_object(const Frame& frame);

// {"frame", "shape"} while the title is idle ("frame" then names the title entity), {"frame", "shape",
// "frameText"} while it is edited. None, and no partial object, without a Frame, a BoundingBox, a title
// entity or a text box on it. Width and height are the BoundingBox's, whatever the Transform's scale.
std::optional<nlohmann::json> frame_properties(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::frame
