#pragma once

#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::text_element {

// The "text-element" element plug-in: the TextContent factory and the text element's behaviour, matched
// last so that kinds registered before it keep their own.
class TextElementPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "text-element";

  std::string_view kind() const override { return kind_name; }
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::text_element
