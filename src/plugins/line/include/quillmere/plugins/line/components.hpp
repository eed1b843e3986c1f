#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

// The records the connector kind adds to a connector: its label, and the label a double click asked for
// before its text exists.
namespace quillmere::plugins::line {

// The label of a connector, on the connector: a text element whose Parent is the connector, placed at a
// position along its path. Registry key "line.label".
struct LineLabel {
  static constexpr std::string_view type_path = "quillmere_plugin_line::label::LineLabel";
  static constexpr std::string_view registry_key = "line.label";

  core::Entity text_entity;
  // The share of the path's length from its start (0 to 1) at which the label sits.
  float position_t = 0.5f;
  // Stored and written with the label; nothing moves the label by it.
  float offset = 0.0f;
  // True: the text stays level; false: it turns with the path at its position, never upside down.
  bool horizontal = true;

  friend constexpr bool operator==(const LineLabel&, const LineLabel&) = default;
};

// A label asked for by a double click whose text entity is not made yet: where along the path, and that
// point in the connector's own frame. Run time only: never written, sent or copied.
struct PendingLineLabel {
  static constexpr std::string_view type_path = "quillmere_plugin_line::label::PendingLineLabel";

  float position_t = 0.5f;
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(const PendingLineLabel&, const PendingLineLabel&) = default;
};

}  // namespace quillmere::plugins::line
