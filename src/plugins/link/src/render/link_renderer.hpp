#pragma once

// The renderer of every linked element (whatever kind carries the link): the favicon side. Each distinct
// favicon address a link in view needs is loaded once, decoded in the background and made a texture at
// the start of a prepare; entries no link needs any more are pruned.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/link/model/favicon_rule.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::link {

class FaviconLoads;

inline constexpr std::string_view link_render_log_target = "quillmere_plugin_link::render";
// While a favicon is pending the renderer asks for a frame this often, so that it shows without input.
inline constexpr double favicon_poll_interval_ms = 50.0;

// A download runs, or its answer has not been handled yet.
struct FaviconLoading {};
// Ready to draw: the bind group keeps its texture view and texture alive.
struct FaviconLoaded {
  std::shared_ptr<gpu::BindGroup> bind_group;
};
// Download or decode failed; not tried again until the entry is pruned.
struct FaviconFailed {
  std::string error;
};
using FaviconState = std::variant<FaviconLoading, FaviconLoaded, FaviconFailed>;

class LinkElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "link";

  // Favicons through the shared cached fetch, keyed on the whole address.
  LinkElementRenderer();
  explicit LinkElementRenderer(std::unique_ptr<FaviconLoads> loads);
  ~LinkElementRenderer() override;
  LinkElementRenderer(const LinkElementRenderer&) = delete;
  LinkElementRenderer& operator=(const LinkElementRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }

  // The camera buffer and its layout, the icon layout the favicons' bind groups use and their sampler.
  // A GPU failure is logged: the renderer then loads nothing and shows no favicon.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  // "currentOrigin" and "currentBoardId", each its string or absent; both replaced on every call. No redraw.
  void configure(const nlohmann::json& settings) override;
  // A decoded favicon or a failure waits, or a load runs.
  bool keep_animating() const override;
  std::optional<double> redraw_delay_ms() const override;
  // Whatever carries a link.
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // EntityLink, Transform and BoundingBox.
  std::span<const core::TypeId> watched_components() const override;
  // Loads advance; finished favicons become textures; the camera is written; unused favicons are pruned on
  // a full frame or after despawns; each listed linked element's favicon is asked for.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;

  // What a badge shows for this link now: the favicon's state (Loaded: the favicon; anything else or none:
  // the arrow). Asks for a favicon the renderer has not seen yet.
  const FaviconState* request_favicon(const std::string& url);
  // Drains both lists into the favicon map: textures for the decoded, Failed entries for the rest.
  void process_pending_uploads(gpu::Device& device, gpu::Queue& queue);
  // Drops every entry no link of the world shows under the current settings.
  void prune_favicons(const core::WorldContext& world);

  const std::unordered_map<std::string, FaviconState>& favicons() const { return favicons_; }
  const LinkSettings& settings() const { return settings_; }
  FaviconLoads& loads() { return *loads_; }

 private:
  std::unique_ptr<FaviconLoads> loads_;
  LinkSettings settings_;
  std::unordered_map<std::string, FaviconState> favicons_;

  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::BindGroupLayout> icon_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  std::shared_ptr<gpu::Sampler> favicon_sampler_;
  std::optional<renderer::Camera> written_camera_;
};

}  // namespace quillmere::plugins::link
