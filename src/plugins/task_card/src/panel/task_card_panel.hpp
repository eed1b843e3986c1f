#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What the property panels read of a card and how their changes are applied to it.
namespace quillmere::plugins::task_card {

// The title box's rectangle in world coordinates, rotation ignored: its fixed height (else its font size)
// by its width, centred on the card position plus the box offset, both scaled by the Transform's scale.
core::Rect title_text_world_bounds(const core::text::TextBoxContent& box, const core::Transform& transform);

// The panel's object of one card; none without a TaskCard.
std::optional<nlohmann::json> task_card_properties(const core::WorldContext& world, core::Entity entity);

// One optional text field of a property change. A missing key leaves the field and answers false; a
// non-empty string sets it; anything else present (null, "", a number) clears it. A present key answers true.
bool read_optional_property(const nlohmann::json& property, std::string_view key, std::optional<std::string>& field);

// Applies the keys of the change that the panels send to one card record, in the fixed order title, colour,
// status and assignee fields, tag ids, tags (whose ids then replace the tag ids), dates. Answers whether any
// key was applied.
bool apply_task_card_change(TaskCard& card, const nlohmann::json& property);

// The change to every listed card; other entities are skipped. A card to which something applied records
// its TaskCard change, takes a changed title into its title box (unless that box is being edited, where the
// typed text wins) and refits its height, as its rows may have come or gone.
void apply_task_card_properties(core::WorldContext& world, std::span<const core::Entity> entities,
                                const nlohmann::json& property);

}  // namespace quillmere::plugins::task_card
