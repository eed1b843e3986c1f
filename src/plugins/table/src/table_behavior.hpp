#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/key_neighbours.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace quillmere::plugins::table {

// How tables and their cells answer the select tool and containers. The table variant is one rigid element
// that the selection frame moves and resizes as a whole (laying every cell out again); the cell variant is
// never moved or resized by the frame and shows no handles, resizes alone when a container asks, hands text
// editing to its own text box, names the neighbouring cell for the arrow keys and offers the table's column
// and row borders as drag handles (the table variant offers none). Holds only its variant.
class TableBehavior final : public text::EmbeddedTextBoxBehavior, public core::KeyNeighbours {
 public:
  enum class Variant : std::uint8_t { Table, Cell };

  explicit TableBehavior(Variant variant) : variant_(variant) {}

  Variant variant() const { return variant_; }

  // A rect Geometry is hit within its own rectangle, whatever the BoundingBox says.
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  std::optional<bool> can_move(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<bool> can_resize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<bool> joins_selection_bounds(const core::WorldContext& world, core::Entity entity) const override;
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
  bool resizes_by_size(const core::WorldContext& world, core::Entity entity) const override;
  bool uses_own_size_resize(std::uint8_t mode) const override;
  void set_size(float width, float height, bool flag, core::WorldContext& world, core::Entity entity) const override;
  bool set_size_from_rect(const core::Rect& rect, bool flag, core::WorldContext& world,
                          core::Entity entity) const override;
  bool resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                      core::Entity entity) const override;
  // Every cell of a table offers the same borders, those of its table.
  bool handles_belong_to_group() const override { return cell(); }
  std::optional<core::ElementHandle> handle_at_point(core::Vec2 point, const core::Transform& transform,
                                                     const core::BoundingBox& bounds, const core::WorldContext& world,
                                                     core::Entity entity, float zoom) const override;
  core::Vec2 map_point(std::uint32_t handle_id, core::Vec2 point, const core::WorldContext& world, core::Entity entity,
                       core::InteractionState& interaction, float zoom) const override;
  std::optional<std::vector<core::HandleFollower>> kind_list_b(const core::WorldContext& world, core::Entity entity,
                                                               std::uint32_t handle_id, core::Vec2 point) const override;
  bool apply_handle_edit(std::uint32_t handle_id, core::Vec2 point, core::WorldContext& world, core::Entity entity,
                         const core::InteractionState& interaction, float zoom) const override;
  std::vector<std::string> snapshot_component_types() const override;
  std::optional<std::vector<std::string>> resized_component_types(bool is_resize) const override;
  std::optional<std::string> text_component_type() const override;

  // Editing a cell fits its text box to the cell first.
  void begin_editing(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point) const override;
  void select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;
  std::optional<core::Entity> neighbour_for_key(const core::WorldContext& world, core::Entity entity,
                                                std::string_view arrow_key) const override;
  std::optional<core::Entity> next_in_tab_order(const core::WorldContext& world, core::Entity entity,
                                                bool backwards) const override;
  bool edit_with_text(core::WorldContext& world, core::Entity entity, std::optional<std::string> text) const override;

 protected:
  // A cell edits its own text box, typing over a selected cell included; the table has none.
  std::optional<core::Entity> text_box_entity(const core::WorldContext& world, core::Entity entity) const override;
  bool takes_selection_typing() const override { return true; }

 private:
  bool cell() const { return variant_ == Variant::Cell; }

  Variant variant_;
};

}  // namespace quillmere::plugins::table
