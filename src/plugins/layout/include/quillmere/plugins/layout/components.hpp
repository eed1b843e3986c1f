#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/components/layout_membership.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::layout {

using core::LayoutSortEntry;
using core::LayoutSortMetadata;
using core::NonLayoutItem;
using core::SortValue;

// Only a container in grid mode arranges anything; "row" and "column" read as grid too.
enum class LayoutMode : std::uint8_t { none = 0, grid = 1 };
enum class LayoutJustify : std::uint8_t {
  start = 0,
  center = 1,
  end = 2,
  space_between = 3,
  space_around = 4,
  space_evenly = 5
};
enum class LayoutAlign : std::uint8_t { start = 0, center = 1, end = 2 };
enum class LayoutAlignContent : std::uint8_t {
  start = 0,
  center = 1,
  end = 2,
  space_between = 3,
  space_around = 4,
  stretch = 5
};

// Inner margins of a container, world units; stored as given (negative too), clamped where they are used.
struct LayoutPadding {
  float top = 24.0f;
  float right = 24.0f;
  float bottom = 24.0f;
  float left = 24.0f;

  friend bool operator==(const LayoutPadding&, const LayoutPadding&) = default;
};

// How a container orders its members: an entry key of the members' LayoutSortMetadata, or "added_to_layout"
// (the members' order). As read from JSON the key is never empty and never "manual".
struct LayoutSortSpec {
  std::string key;
  bool descending = false;

  friend bool operator==(const LayoutSortSpec&, const LayoutSortSpec&) = default;
};

// The settings of one auto-layout container. Registry key "layout". The wrap flag is kept and written back
// but no arrangement reads it.
struct LayoutContainer {
  static constexpr std::string_view type_path = "quillmere_plugin_layout::components::LayoutContainer";
  static constexpr std::string_view registry_key = "layout";

  LayoutMode mode = LayoutMode::none;
  bool wrap = false;
  float gap_x = 16.0f;
  float gap_y = 16.0f;
  LayoutPadding padding;
  LayoutJustify justify = LayoutJustify::start;
  LayoutAlign align = LayoutAlign::start;
  LayoutAlignContent align_content = LayoutAlignContent::start;
  // Fixed counts; 0 means not set.
  std::uint32_t grid_columns = 0;
  std::uint32_t grid_rows = 0;
  std::optional<LayoutSortSpec> sort;

  friend bool operator==(const LayoutContainer&, const LayoutContainer&) = default;
};

// A requested member size: auto (the member's own size), px, or a percentage of the content box.
struct LayoutLength {
  enum class Kind : std::uint32_t { automatic = 0, px = 1, percent = 2 };

  Kind kind = Kind::automatic;
  float value = 0.0f;

  static constexpr LayoutLength automatic() { return {}; }
  static constexpr LayoutLength pixels(float v) { return {Kind::px, v}; }
  static constexpr LayoutLength percent(float v) { return {Kind::percent, v}; }

  friend bool operator==(const LayoutLength&, const LayoutLength&) = default;
};

// The membership of one element: the container it belongs to (stored on the member, never on the
// container), its place among the container's members when no sort applies, and its requested size.
// Registry key "layout-item".
struct LayoutItem {
  static constexpr std::string_view type_path = "quillmere_plugin_layout::components::LayoutItem";
  static constexpr std::string_view registry_key = "layout-item";

  core::Entity container;
  std::int32_t order = 0;
  LayoutLength width;
  LayoutLength height;

  friend bool operator==(const LayoutItem&, const LayoutItem&) = default;
};

}  // namespace quillmere::plugins::layout
