#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::text_element {

// Builds a text element's TextContent from its element JSON, with a first estimate of its bounds and its
// z index. The component is never written back, and cannot be removed or updated by a command.
class TextContentFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // The common record read from its text, as create reads its tree.
  std::optional<core::ComponentResult> create_from_text(core::WorldContext& world, core::Entity entity,
                                                        std::string_view component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // Rich text only means something as a whole.
  bool synced_whole() const override;
  void reserve_storage(core::WorldContext& world, std::size_t count) const override;
};

}  // namespace quillmere::plugins::text_element
