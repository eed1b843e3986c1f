#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::sticker {

// The element plug-in of kind "sticker": claims sticky notes and stacks (sticker_plugin_owns), registers the
// "sticker" and "sticker-stack" codecs, puts the stack's and the note's behaviours before every other,
// answers the property panel for both and lets a press on a stack pull a new note off it.
class StickerPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "sticker";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is a sticky note when it carries a note.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "sticker", kind_name, 0);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // ["text", "sticker"] for a note or a stack, nothing for anything else.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // The note pair, then the stack pair, each at the front: a stack's matcher is asked first, so an entity
  // with both markers behaves as a stack, and the shape's matchers (a note has a shape geometry and a text
  // box) are never reached for either.
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  // A stack's edits are committed after a pause while it stays selected: its notes are edited one by one.
  void describe_kinds(core::KindTraits& traits) const override;
  // "fillColor" and "stickerSizeType".
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // A press on a stack's card hands out one "sticker" element in the stack's colour by the given author;
  // the select tool drags it out ("grabbing"). None for anything else.
  std::optional<std::vector<nlohmann::json>> pointer_action(core::ToolCallContext& context, core::Entity entity,
                                                            std::string_view user_id,
                                                            std::string_view user_display_name) const override;
  // A stack is hovered only while the pointer is on its card (not its margins or title band); no opinion on
  // anything else.
  core::PointerOpinion contains_pointer(core::ToolCallContext& context, core::Entity entity) const override;
};

}  // namespace quillmere::plugins::sticker
