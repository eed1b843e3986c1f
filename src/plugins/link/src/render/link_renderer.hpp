#pragma once

// The renderer of every linked element (whatever kind carries the link): a 24-pixel badge at the element's
// top-right corner, the same size at every zoom, holding an arrow or the linked site's favicon. Each
// distinct favicon address a badge needs is loaded once, decoded in the background and made a texture at
// the start of a prepare; entries no link needs any more are pruned.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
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

// At most this many badges a frame (the instance buffers' 8192 bytes).
inline constexpr std::size_t max_link_badges = 256;

// The link pass's camera at group 0, binding 0 (std140, 16 bytes).
struct LinkCameraUniform {
  float viewport_width = 0.0f;   // 0
  float viewport_height = 0.0f;  // 4
  float zoom = 1.0f;             // 8
  float padding = 0.0f;          // 12
};
static_assert(sizeof(LinkCameraUniform) == 16);

// One badge, vertex buffer 1 of the badge pipeline (locations 2 to 7).
struct LinkBadgeInstance {
  std::array<float, 2> rect_min{};  // 0: left, top in screen pixels, y down
  std::array<float, 2> rect_max{};  // 8: right, bottom
  float badge_type = 0.0f;          // 16: 0 internal link (arrow right), 1 web link (arrow up-right), 2 favicon
  float pad1 = 0.0f;                // 20
  float pad2 = 0.0f;                // 24
  float pad3 = 0.0f;                // 28

  friend bool operator==(const LinkBadgeInstance&, const LinkBadgeInstance&) = default;
};
static_assert(sizeof(LinkBadgeInstance) == 32);

// One favicon square, vertex buffer 1 of the favicon pipeline (locations 2 and 3; the rest is zeros).
struct LinkIconInstance {
  std::array<float, 2> rect_min{};  // 0
  std::array<float, 2> rect_max{};  // 8
  std::array<float, 4> unused{};    // 16

  friend bool operator==(const LinkIconInstance&, const LinkIconInstance&) = default;
};
static_assert(sizeof(LinkIconInstance) == 32);

// The badge shader ("link_badge_shader") and the favicon shader ("link_favicon_shader").
gpu::ShaderModuleDescriptor link_badge_shader_descriptor();
gpu::ShaderModuleDescriptor link_favicon_shader_descriptor();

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

  // The camera, quad and instance buffers, both layouts, both shaders and pipelines and the favicon sampler.
  // A GPU failure is logged: the renderer then draws no badge and shows no favicon.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  // "currentOrigin" and "currentBoardId", each its string or absent; both replaced on every call. No redraw.
  void configure(const nlohmann::json& settings) override;
  // A decoded favicon or a failure waits, or a load runs.
  bool keep_animating() const override;
  // Badges are laid out in screen pixels: a camera move lays them out again.
  bool redraws_on_camera_change() const override { return true; }
  void begin_frame() override { drawn_this_frame_ = false; }
  std::optional<double> redraw_delay_ms() const override;
  // Whatever carries a link.
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  // EntityLink, Transform and BoundingBox.
  std::span<const core::TypeId> watched_components() const override;
  // Loads advance; finished favicons become textures; the camera is written; unused favicons are pruned on
  // a full frame or after despawns; each listed linked element at least 32 × 32 pixels on screen gets a
  // 24-pixel badge 4 pixels inside its top-right corner (its favicon asked for), up to 256; one overlay draw
  // item at ordering −2 when there is any badge.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // All badges in one instanced draw, then one draw per loaded favicon.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  // What a badge shows for this link now: the favicon's state (Loaded: the favicon; anything else or none:
  // the arrow). Asks for a favicon the renderer has not seen yet.
  const FaviconState* request_favicon(const std::string& url);
  // Drains both lists into the favicon map: textures for the decoded, Failed entries for the rest.
  void process_pending_uploads(gpu::Device& device, gpu::Queue& queue);
  // Drops every entry no link of the world shows under the current settings.
  void prune_favicons(const core::WorldContext& world);

  const std::unordered_map<std::string, FaviconState>& favicons() const { return favicons_; }
  const std::vector<LinkBadgeInstance>& badges() const { return badges_; }
  const std::vector<LinkIconInstance>& icons() const { return icons_; }
  const std::vector<std::string>& icon_keys() const { return icon_keys_; }
  const LinkSettings& settings() const { return settings_; }
  FaviconLoads& loads() { return *loads_; }

 private:
  // Places the entity's badge, when it gets one; false once the frame's badges are full.
  bool place_badge(const core::WorldContext& world, core::Entity entity, const renderer::FrameContext& frame);

  std::vector<LinkBadgeInstance> badges_;
  std::vector<LinkIconInstance> icons_;
  std::vector<std::string> icon_keys_;
  std::optional<core::Entity> badge_entity_;  // the entity the frame's draw item names
  bool drawn_this_frame_ = false;
  std::unique_ptr<FaviconLoads> loads_;
  LinkSettings settings_;
  std::unordered_map<std::string, FaviconState> favicons_;

  std::shared_ptr<gpu::RenderPipeline> badge_pipeline_;
  std::shared_ptr<gpu::RenderPipeline> favicon_pipeline_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::BindGroupLayout> icon_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  std::shared_ptr<gpu::Sampler> favicon_sampler_;
  std::shared_ptr<gpu::Buffer> vertex_buffer_;
  std::shared_ptr<gpu::Buffer> instance_buffer_;
  std::shared_ptr<gpu::Buffer> icon_instance_buffer_;
};

}  // namespace quillmere::plugins::link
