#pragma once

#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::overlay {

// The editor chrome's element plug-in. The chrome owns no elements, so it registers no components or
// behaviours and keeps every other default; its drawing is OverlayRenderer's.
class OverlayPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "overlay";

  std::string_view kind() const override { return kind_name; }
};

}  // namespace quillmere::plugins::overlay
