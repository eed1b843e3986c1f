#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::link {

// The element plug-in of kind "link". A link is carried by an element of another kind (a shape, a note, a
// text), so the plug-in owns no entity and registers no behaviour: it registers the "link" codec, reports
// the link as a property and a type tag of the element that carries it, and applies a URL changed in the
// property panel.
class LinkPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "link";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"link": {"url": url}} for an entity with a link (the favicon address is not reported); none otherwise.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // ["link"] for an entity with a link, else empty.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // A value without a string "url" changes nothing. Otherwise each listed entity's link takes the new URL
  // (its favicon address stays); an entity without a link gets none, but every listed entity's link is
  // marked changed and its in-board target resolved again.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // Resolves every in-board link again against the settings' "currentOrigin" and "currentBoardId".
  void settings_changed(core::WorldContext& world, const nlohmann::json& settings) const override;
};

}  // namespace quillmere::plugins::link
