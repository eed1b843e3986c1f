#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {

// The container settings a panel change names; an absent field is left as it is. `sort` holds the new sort
// (none clears it) when the change names one.
struct LayoutSettingsChange {
  std::optional<LayoutMode> mode;
  std::optional<bool> wrap;
  std::optional<float> gap_x;
  std::optional<float> gap_y;
  std::optional<LayoutPadding> padding;
  std::optional<LayoutJustify> justify;
  std::optional<LayoutAlign> align;
  std::optional<LayoutAlignContent> align_content;
  std::optional<std::uint32_t> grid_columns;
  std::optional<std::uint32_t> grid_rows;
  std::optional<std::optional<LayoutSortSpec>> sort;

  bool empty() const;
};

// The member sizes a panel change names.
struct LayoutItemChange {
  std::optional<LayoutLength> width;
  std::optional<LayoutLength> height;

  bool empty() const { return !width && !height; }
};

struct LayoutPropertyChange {
  LayoutSettingsChange container;
  LayoutItemChange item;
};

// Reads a change from the panels: the container part from its "layout" object (else the change itself),
// the member part from its "layoutItem" object (else the change itself). Values of the wrong type are
// ignored; nothing fails.
LayoutPropertyChange read_layout_property_change(const nlohmann::json& change);

// The container the entity would have after the change: its own settings, or the defaults when it has none,
// with every named setting replaced.
LayoutContainer changed_settings(LayoutContainer settings, const LayoutSettingsChange& change);

// Applies the change to each entity in turn, straight into the world with change marks: a grid-mode result
// is written (turning a plain element into a container), any other mode takes the container settings off;
// sizes change only on entities that are members already.
void apply_layout_property_change(core::WorldContext& world, std::span<const core::Entity> entities,
                                  const LayoutPropertyChange& change);

}  // namespace quillmere::plugins::layout
