/*
 * Draws a fixed-size badge on linked elements, in screen pixels, with an arrow or the site's
 * favicon inside. set_up builds the GPU objects once; after that, prepare does the frame's work:
 * it polls the loads, turns finished pictures into bind groups, lays the badges out into shared
 * instance lists and emits a single draw item. draw then replays those lists, so it depends on the
 * prepare before it and on begin_frame having cleared the once-a-frame flag. The favicon map ties
 * the halves together: place_badge adds an address as loading, process_pending_uploads settles it
 * as loaded or failed, and prune_favicons drops it.
 */
#include "render/link_renderer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "loader/favicon_loader.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/link_badge.hpp"
#include "quillmere/renderer/runtime/screen_icon_shader.hpp"
#include "quillmere/renderer/runtime/sdf_glsl.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

namespace quillmere::plugins::link {
namespace {

spdlog::logger& link_log() { return utils::logger(std::string(link_render_log_target)); }

// Used for the badge pipeline's camera binding; the favicon layout shows its camera to the vertex
// stage only.
constexpr auto both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;

// The unit square as two triangles, each vertex its position and an equal uv.
constexpr std::array<float, 24> link_unit_square = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1,
                                                    1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};

// Both pipelines: the unit square at buffer 0, the instances at buffer 1, premultiplied blending in the board
// target's format, the board pass's depth-stencil state untouched.
gpu::RenderPipelineDescriptor link_pipeline_descriptor(std::string label, const renderer::GpuState& state,
                                                       std::shared_ptr<gpu::PipelineLayout> layout,
                                                       const std::shared_ptr<gpu::ShaderModule>& module,
                                                       std::vector<gpu::VertexAttribute> instance_attributes) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  // The strides must match the C++ data: 16 bytes for a corner (position at 0, uv at 8) and 32 for
  // an instance, the size asserted for both LinkBadgeInstance and LinkIconInstance. The corner
  // takes locations 0 and 1, so instance attributes start at location 2.
  descriptor.vertex = {module,
                       "vs_main",
                       {{16,
                         gpu::VertexStepMode::vertex,
                         {{gpu::VertexFormat::float32x2, 0, 0}, {gpu::VertexFormat::float32x2, 8, 1}}},
                        {32, gpu::VertexStepMode::instance, std::move(instance_attributes)}}};
  descriptor.primitive.topology = gpu::PrimitiveTopology::triangle_list;
  descriptor.depth_stencil = renderer::board_pass_depth_stencil();
  // Sample count here and colour format below both come from the GpuState given to set_up, so a
  // change of either needs the pipelines built again.
  descriptor.multisample.count = state.sample_count;
  descriptor.fragment = gpu::FragmentState{
      module, "fs_main", {{state.config.format, gpu::BlendState::premultiplied_alpha(), gpu::ColorWrite::all}}};
  return descriptor;
}

// The link camera block: viewport size in pixels and zoom (16 bytes).
constexpr std::string_view link_camera_block = R"(
layout(std140) uniform LinkCamera {
  vec2 viewport_size;
  float zoom;
  float camera_padding;
};
)";

// Works in screen pixels with y down, then maps to clip space with y flipped; zoom is not read,
// which keeps the badge the same size at every zoom. v_uv is measured against the body, not the
// enlarged quad, so it leaves 0 to 1 in the margin: a 24-pixel body gets a 36-pixel quad and v_uv
// runs from -0.25 to 1.25.
constexpr std::string_view badge_vertex = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec2 rect_min;
layout(location = 3) in vec2 rect_max;
layout(location = 4) in float badge_type;
out vec2 v_uv;
flat out float v_type;
flat out vec2 v_body;

void main() {
  vec2 body = rect_max - rect_min;
  // Six pixels around the body leave room for the shadow.
  vec2 q = (rect_min - 6.0) + position * (body + 12.0);
  gl_Position = vec4(q.x / viewport_size.x * 2.0 - 1.0, 1.0 - q.y / viewport_size.y * 2.0, 0.0001, 1.0);
  v_uv = (q - rect_min) / body;
  v_type = badge_type;
  v_body = body;
}
)";

// Shapes are signed distances in pixels from the badge's centre, so edges blend over about one
// pixel. For a 24-pixel body, s is 12, the corner radius 2.64 and the shaft's half-width 0.84. The
// shadow is shifted down by 1 and fades out 4 pixels beyond the shape, so it reaches 5 pixels
// below the body, inside the vertex shader's margin of 6. Type 2 matches neither arrow branch and
// leaves a plain white plate for the favicon. The output is multiplied by alpha because the
// pipeline blends premultiplied colours.
constexpr std::string_view badge_fragment = R"(
in vec2 v_uv;
flat in float v_type;
flat in vec2 v_body;
layout(location = 0) out vec4 frag_color;

float rounded_box(vec2 p, vec2 half_size, float r) {
  vec2 k = abs(p) - half_size + r;
  return length(max(k, 0.0)) + min(max(k.x, k.y), 0.0) - r;
}

float segment_distance(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h);
}


float arrow(vec2 p, float w, vec2 a, vec2 b, vec2 t0, vec2 t1, vec2 t2) {
  float shaft = 1.0 - smoothstep(w - 0.5, w + 0.5, segment_distance(p, a, b));
  float head = 1.0 - smoothstep(-0.5, 0.5, sd_triangle(p, t0, t1, t2));
  return max(shaft, head);
}

void main() {
  vec2 half_size = v_body * 0.5;
  vec2 p = (v_uv - 0.5) * v_body;
  float r = 0.22 * min(half_size.x, half_size.y);
  float d = rounded_box(p, half_size, r);
  float shadow = (1.0 - smoothstep(-1.5, 4.0, rounded_box(p - vec2(0.0, 1.0), half_size, r))) * 0.2;
  float bg = 1.0 - smoothstep(-0.5, 0.5, d);
  float rim = (1.0 - smoothstep(-0.5, 0.5, d)) * (1.0 - smoothstep(0.8, 1.3, abs(d)));
  float s = min(half_size.x, half_size.y);
  float w = 0.07 * s;
  float icon = 0.0;
  if (v_type < 0.5) {
    icon = arrow(p, w, vec2(-0.55 * s, 0.0), vec2(0.165 * s, 0.0), vec2(0.55 * s, 0.0), vec2(0.0275 * s, -0.35 * s),
                 vec2(0.0275 * s, 0.35 * s));
  } else if (v_type < 1.5) {
    icon = arrow(p, w, vec2(-0.4 * s, 0.4 * s), vec2(0.35 * s, -0.35 * s), vec2(0.42 * s, -0.42 * s),
                 vec2(0.42 * s, -0.05 * s), vec2(0.05 * s, -0.42 * s));
  }
  icon *= bg;
  vec3 colour = vec3(0.0);
  float alpha = shadow;
  colour = mix(colour, vec3(1.0), bg);
  alpha = max(alpha, bg);
  colour = mix(colour, vec3(0.85), rim * 0.4);
  colour = mix(colour, vec3(0.235, 0.471, 0.957), icon);
  if (alpha < 0.002) discard;
  frag_color = vec4(colour * alpha, alpha);
}
)";

// One texture of the favicon's own size, sampled through the icon layout: camera, picture, sampler.
gpu::Result<std::shared_ptr<gpu::BindGroup>> make_favicon_bind_group(
    gpu::Device& device, gpu::Queue& queue, const renderer::PendingTextureUpload& upload,
    const std::shared_ptr<gpu::BindGroupLayout>& layout, const std::shared_ptr<gpu::Buffer>& camera,
    const std::shared_ptr<gpu::Sampler>& sampler) {
  // The write below takes width * 4 bytes for each row, so the pixel data must be exactly that
  // long: a 16 × 16 picture needs 1024 bytes. Widening to size_t before multiplying keeps the
  // product from being computed in the narrower type of the sides. An empty picture is turned down
  // here too, before a texture is asked for.
  if (upload.width == 0 || upload.height == 0 ||
      upload.pixels.size() != std::size_t{upload.width} * upload.height * 4) {
    return gpu::gpu_error("Decode error: pixel data does not match the image size");
  }
  // Plain unorm like every texture of authored pixels: the board's targets store sRGB values as they are, so
  // an sRGB texture, linearised on sampling, would draw every favicon darker than the site's own.
  auto texture = device.create_texture({"link_favicon_texture",
                                        {upload.width, upload.height, 1},
                                        1,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm,
                                        gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
  if (!texture) return std::unexpected(texture.error());
  // Rows are tightly packed: the stride is the width times four bytes, with no padding between
  // rows.
  if (auto written = queue.write_texture({*texture, 0, {}, gpu::TextureAspect::all},
                                         std::as_bytes(std::span(upload.pixels)), {0, upload.width * 4, upload.height},
                                         {upload.width, upload.height, 1});
      !written) {
    return std::unexpected(written.error());
  }
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error());
  // Bindings 0, 1 and 2 must agree with the icon layout made in set_up. The camera travels in this
  // group as well, because draw puts it in slot 0 in place of the badge's camera group.
  return device.create_bind_group({"link_favicon_bind_group",
                                   layout,
                                   {{0, gpu::BufferBinding{camera, 0, std::nullopt}}, {1, std::move(*view)}, {2, sampler}}});
}

}  // namespace

// The pieces are joined in an order GLSL requires: the version line first, then the camera block
// ahead of the code that reads viewport_size, and in the fragment stage the triangle helper ahead
// of the arrow function that calls sd_triangle.
gpu::ShaderModuleDescriptor link_badge_shader_descriptor() {
  std::string vertex = "#version 330 core\n";
  vertex += link_camera_block;
  vertex += badge_vertex;
  return {"link_badge_shader",
          {{"vs_main", gpu::ShaderStage::vertex, std::move(vertex)},
           {"fs_main", gpu::ShaderStage::fragment,
            "#version 330 core\n" + std::string(renderer::sd_triangle_glsl) + std::string(badge_fragment)}},
          {{"LinkCamera", 0, 0}},
          {}};
}

// Passes the same camera block as the badge shader, so one uniform buffer serves both pipelines
// and their layouts of it can't drift apart.
gpu::ShaderModuleDescriptor link_favicon_shader_descriptor() {
  return renderer::screen_icon_shader_descriptor("link_favicon_shader", "LinkCamera", link_camera_block);
}

LinkElementRenderer::LinkElementRenderer() : LinkElementRenderer(std::make_unique<FaviconLoads>()) {}

// Takes ownership of the loads, which must not be null: keep_animating and prepare dereference
// them without a check.
LinkElementRenderer::LinkElementRenderer(std::unique_ptr<FaviconLoads> loads) : loads_(std::move(loads)) {}

// Defined here, where FaviconLoads is a complete type; the header only declares it, and the
// unique_ptr could not destroy it there.
LinkElementRenderer::~LinkElementRenderer() = default;

void LinkElementRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) link_log().error("link renderer set-up failed: {}", made.error().message);
}

// Each object is first held in a local and the members are assigned only after the last creation
// has succeeded, so a failure part of the way changes no member. After a failed first set-up the
// members are therefore still null, which is what the checks in prepare, process_pending_uploads
// and draw look for.
gpu::Result<void> LinkElementRenderer::set_up(const renderer::GpuState& state) {
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  auto camera = device.create_buffer(
      {"link_camera_buffer", sizeof(LinkCameraUniform), gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
  if (!camera) return std::unexpected(camera.error());
  auto quad = device.create_buffer_init("link_vertex_buffer", gpu::BufferUsage::vertex,
                                        std::as_bytes(std::span(link_unit_square)));
  if (!quad) return std::unexpected(quad.error());
  // Sized for the full badge limit, 256 × 32 = 8192 bytes, and not grown later. place_badge stops
  // at the same limit, which keeps the writes in prepare within the buffer; the icon buffer
  // follows the same rule, as a badge adds at most one icon.
  auto instances = device.create_buffer({"link_instance_buffer", max_link_badges * sizeof(LinkBadgeInstance),
                                         gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!instances) return std::unexpected(instances.error());
  auto icon_instances = device.create_buffer({"link_icon_instance_buffer", max_link_badges * sizeof(LinkIconInstance),
                                              gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  if (!icon_instances) return std::unexpected(icon_instances.error());
  auto camera_layout = device.create_bind_group_layout(
      {"link_bind_group_layout", {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto camera_group =
      device.create_bind_group({"link_bind_group", *camera_layout, {{0, gpu::BufferBinding{*camera, 0, std::nullopt}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  // These three bindings are a contract with make_favicon_bind_group: camera, picture, sampler.
  // The filterable texture type and the filtering sampler type go together, since the sampler made
  // below filters linearly.
  auto icon_layout = device.create_bind_group_layout(
      {"link_icon_bind_group_layout",
       {{.binding = 0, .visibility = gpu::ShaderStage::vertex, .type = gpu::BindingType::uniform_buffer},
        {.binding = 1,
         .visibility = gpu::ShaderStage::fragment,
         .type = gpu::BindingType::texture,
         .sample_type = gpu::TextureSampleType::float_filterable,
         .view_dimension = gpu::TextureViewDimension::d2,
         .multisampled = false},
        {.binding = 2,
         .visibility = gpu::ShaderStage::fragment,
         .type = gpu::BindingType::sampler,
         .sampler_type = gpu::SamplerBindingType::filtering}}});
  if (!icon_layout) return std::unexpected(icon_layout.error());
  auto badge_module = device.create_shader_module(link_badge_shader_descriptor());
  if (!badge_module) return std::unexpected(badge_module.error());
  auto badge_layout = device.create_pipeline_layout({"link_pipeline_layout", {*camera_layout}});
  if (!badge_layout) return std::unexpected(badge_layout.error());
  // Offsets follow the fields of LinkBadgeInstance: the two corners at 0 and 8, the type at 16,
  // and the padding floats at 20, 24 and 28. The vertex shader declares inputs for locations 2 to
  // 4 only.
  auto badge_pipeline = device.create_render_pipeline(link_pipeline_descriptor(
      "link_badge_pipeline", state, *badge_layout, *badge_module,
      {{gpu::VertexFormat::float32x2, 0, 2},
       {gpu::VertexFormat::float32x2, 8, 3},
       {gpu::VertexFormat::float32, 16, 4},
       {gpu::VertexFormat::float32, 20, 5},
       {gpu::VertexFormat::float32, 24, 6},
       {gpu::VertexFormat::float32, 28, 7}}));
  if (!badge_pipeline) return std::unexpected(badge_pipeline.error());
  gpu::SamplerDescriptor sampler_descriptor;
  sampler_descriptor.label = "link_favicon_sampler";
  // Linear filtering smooths a picture whose size differs from the square it is drawn in. The
  // textures have a single mip level, so the mipmap filter has nothing to choose between.
  sampler_descriptor.mag_filter = gpu::FilterMode::linear;
  sampler_descriptor.min_filter = gpu::FilterMode::linear;
  sampler_descriptor.mipmap_filter = gpu::FilterMode::nearest;
  auto sampler = device.create_sampler(sampler_descriptor);
  if (!sampler) return std::unexpected(sampler.error());
  auto favicon_module = device.create_shader_module(link_favicon_shader_descriptor());
  if (!favicon_module) return std::unexpected(favicon_module.error());
  auto favicon_layout = device.create_pipeline_layout({"link_favicon_pipeline_layout", {*icon_layout}});
  if (!favicon_layout) return std::unexpected(favicon_layout.error());
  // Reads only the two corners, the first 16 of each instance's 32 bytes; the stride still steps
  // over the rest.
  auto favicon_pipeline = device.create_render_pipeline(
      link_pipeline_descriptor("link_favicon_pipeline", state, *favicon_layout, *favicon_module,
                               {{gpu::VertexFormat::float32x2, 0, 2}, {gpu::VertexFormat::float32x2, 8, 3}}));
  if (!favicon_pipeline) return std::unexpected(favicon_pipeline.error());

  // Nothing can fail from here on, so the members change together. Loaded favicons have to go with
  // the old objects, because their bind groups refer to the earlier camera buffer, layout and
  // sampler; loading and failed entries hold no GPU object and stay.
  camera_buffer_ = std::move(*camera);
  vertex_buffer_ = std::move(*quad);
  instance_buffer_ = std::move(*instances);
  icon_instance_buffer_ = std::move(*icon_instances);
  camera_layout_ = std::move(*camera_layout);
  camera_bind_group_ = std::move(*camera_group);
  icon_layout_ = std::move(*icon_layout);
  badge_pipeline_ = std::move(*badge_pipeline);
  favicon_sampler_ = std::move(*sampler);
  favicon_pipeline_ = std::move(*favicon_pipeline);
  // Favicons made for earlier objects are made again from their addresses.
  std::erase_if(favicons_, [](const auto& entry) { return std::holds_alternative<FaviconLoaded>(entry.second); });
  return {};
}

// One of the two keys is enough for the settings to be read anew. The new settings can change
// which favicon address a link yields; the badges follow at the next prepare, and addresses no
// longer wanted stay in the map until a prune.
void LinkElementRenderer::configure(const nlohmann::json& settings) {
  // Settings meant for every renderer (the window's focus, the tab's visibility) say nothing of the open
  // board: they keep the link settings rather than clearing them.
  if (!settings.is_object() || (!settings.contains("currentOrigin") && !settings.contains("currentBoardId"))) return;
  settings_ = link_settings_from_json(settings);
}

// Finished loads count as well as running ones: the two lists are emptied only during prepare, so
// without another frame a decoded picture would wait there unseen. Loaded and failed entries need
// no further frame.
bool LinkElementRenderer::keep_animating() const {
  if (!loads_->pending_uploads().borrow()->empty() || !loads_->failures().borrow()->empty()) return true;
  for (const auto& [url, state] : favicons_) {
    if (std::holds_alternative<FaviconLoading>(state)) return true;
  }
  return false;
}

// No value means no timed redraw; the polling ends by itself once every load is settled and
// handled.
std::optional<double> LinkElementRenderer::redraw_delay_ms() const {
  if (!keep_animating()) return std::nullopt;
  return favicon_poll_interval_ms;
}

bool LinkElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<core::EntityLink>(entity);
}

// The array is static because the returned span only points at it and must outlive the call.
std::span<const core::TypeId> LinkElementRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<core::EntityLink>()};
  return types;
}

// The transform and the box are watched along with the link because the badge hangs on the
// element's corner and has to follow when it moves or changes size. The array is static for the
// span's sake.
std::span<const core::TypeId> LinkElementRenderer::watched_components() const {
  static const std::array<core::TypeId, 3> watched = {core::TypeId::of<core::EntityLink>(),
                                                      core::TypeId::of<core::Transform>(),
                                                      core::TypeId::of<core::BoundingBox>()};
  return watched;
}

// Starts a load only when the address is new to the map, so many links to one site share a single
// load, and a failed entry blocks another try for as long as it stays. The pointer is not null and
// survives later insertions, as unordered_map keeps its elements in place; erasing the entry, as
// prune_favicons may, invalidates it.
const FaviconState* LinkElementRenderer::request_favicon(const std::string& url) {
  const auto [entry, inserted] = favicons_.try_emplace(url, FaviconLoading{});
  if (inserted) loads_->load(url);
  return &entry->second;
}

// Uploads are handled before failures so that a picture the device refuses, which joins the
// failure list in the first loop, is logged and marked failed in the same call. Until set_up has
// made the layout, sampler and camera buffer, both lists are left as they are.
void LinkElementRenderer::process_pending_uploads(gpu::Device& device, gpu::Queue& queue) {
  if (!icon_layout_ || !favicon_sampler_ || !camera_buffer_) return;
  const auto started = std::chrono::steady_clock::now();
  std::vector<renderer::PendingTextureUpload> uploads;
  // Swapping takes the whole list and leaves an empty one behind, so each upload is handled once,
  // and the loop doesn't walk the shared list while it works.
  std::swap(uploads, *loads_->pending_uploads().borrow_mut());
  for (const renderer::PendingTextureUpload& upload : uploads) {
    auto group = make_favicon_bind_group(device, queue, upload, icon_layout_, camera_buffer_, favicon_sampler_);
    if (!group) {
      // A texture the device refuses is a failure like any other: the badge keeps its arrow.
      loads_->failures().borrow_mut()->push_back(FaviconFailure{upload.key, group.error().message});
      continue;
    }
    // Assigns rather than looks up: an address pruned while its load was running comes back into
    // the map here, and a later prune removes it again if no link uses it.
    favicons_.insert_or_assign(upload.key, FaviconLoaded{std::move(*group)});
  }
  std::vector<FaviconFailure> failures;
  std::swap(failures, *loads_->failures().borrow_mut());
  for (FaviconFailure& failure : failures) {
    // The address's query carries the user's own link: the log shows the address without it.
    link_log().warn("Favicon load failed for {}: {}", utils::url_for_log(failure.url), failure.error);
    // Moves the address and the error out of the failure, so the log line above has to come first.
    favicons_.insert_or_assign(std::move(failure.url), FaviconFailed{std::move(failure.error)});
  }
  const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (took >= 4.0) {
    link_log().debug("perf link.process_pending_uploads took {:.2f}ms uploads={}", took, uploads.size());
  }
}

// Gathers the addresses the world's links yield under the current settings and erases all other
// entries, whatever their state. Erasing a failed entry is what lets its address be tried again
// later. It walks every link in the world, visible or not, so scrolling an element out of view
// doesn't cost it its favicon.
void LinkElementRenderer::prune_favicons(const core::WorldContext& world) {
  std::unordered_set<std::string> used;
  for (auto [entity, link] : world.query<const core::EntityLink>()) {
    (void)entity;
    if (auto url = favicon_url_for(link, settings_)) used.insert(std::move(*url));
  }
  std::erase_if(favicons_, [&](const auto& entry) { return !used.contains(entry.first); });
}

// Returns true for an entity that gets no badge, so the caller goes on to the next, and false only
// when a badge is due and the list is full. The limit is tested after the box, so entities without
// a visible badge neither use up a place nor end the walk.
bool LinkElementRenderer::place_badge(const core::WorldContext& world, core::Entity entity,
                                      const renderer::FrameContext& frame) {
  const auto link = world.get<core::EntityLink>(entity);
  if (!link) return true;
  // An override held by the interaction takes the place of the entity's own transform, so the
  // badge is placed by the overriding one while it lasts.
  const core::Transform* dragged = nullptr;
  if (frame.interaction != nullptr) {
    const auto overridden = frame.interaction->transform_overrides.find(entity);
    if (overridden != frame.interaction->transform_overrides.end()) dragged = &overridden->second;
  }
  const renderer::LinkBadgeBox box = renderer::entity_link_badge(world, entity, frame.camera, dragged);
  if (!box.shown) return true;
  if (badges_.size() >= max_link_badges) return false;
  // Starts with an arrow, which stays while the favicon is loading, has failed or doesn't exist;
  // only a loaded favicon changes the type to 2.
  LinkBadgeInstance badge{box.rect_min, box.rect_max, is_web_url(link->url) ? 1.0f : 0.0f};
  if (auto url = favicon_url_for(*link, settings_)) {
    const FaviconState* state = request_favicon(*url);
    if (state != nullptr && std::holds_alternative<FaviconLoaded>(*state)) {
      // A 14-pixel square set 5 pixels in from the badge's top-left: a badge from (100, 40) to
      // (124, 64) gets its icon from (105, 45) to (119, 59), leaving 5 pixels on each side. The
      // square and its address are pushed together, since draw pairs the two lists by index.
      icons_.push_back({{box.rect_min[0] + 5.0f, box.rect_min[1] + 5.0f}, {box.rect_min[0] + 19.0f, box.rect_min[1] + 19.0f}});
      icon_keys_.push_back(std::move(*url));
      badge.badge_type = 2.0f;
    }
  }
  badges_.push_back(badge);
  if (!badge_entity_) badge_entity_ = entity;
  return true;
}

// The order of steps matters. Polling comes before the GPU check, so loads advance even without a
// device; finished pictures become bind groups before the badges are laid out, so a favicon shows
// in the frame its load is handled. Without a device or queue the function returns before the
// lists are cleared, and they keep the previous layout.
void LinkElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                  renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Loads advance only here, on the engine's thread: what finished since the last frame lands in the lists.
  loads_->poll();
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Queue& queue = *frame.gpu->queue;
  process_pending_uploads(*frame.gpu->device, queue);
  if (camera_buffer_) {
    const LinkCameraUniform camera{frame.camera.width, frame.camera.height, frame.camera.zoom, 0.0f};
    (void)queue.write_buffer(*camera_buffer_, 0, gpu::as_bytes_of(camera));
  }
  badges_.clear();
  icons_.clear();
  icon_keys_.clear();
  badge_entity_.reset();
  // Pruning walks all links, so it is kept to full rebuilds and frames with despawned entities,
  // and skipped while the map is empty.
  if (!favicons_.empty() && (frame.rebuild_all || !world.changes.despawned.empty())) prune_favicons(world);
  // All badges share one instance buffer and one draw item, so every prepare lays out every badge in view:
  // the board lists only the linked elements that changed, and laying out just those would drop the others.
  std::vector<core::Entity> in_view;
  // With a visible set, the entities passed in are ignored and replaced by the linked ones in
  // view; without one, the passed list is used as it stands.
  if (frame.visible != nullptr) {
    for (auto [entity, link] : world.query<const core::EntityLink>()) {
      (void)link;
      if (frame.visible->contains(entity)) in_view.push_back(entity);
    }
    // The storage keeps the order links were added in, mostly the entities' own: sorted only when it is not.
    const auto by_order = [](core::Entity a, core::Entity b) {
      return renderer::entity_order_key(a) < renderer::entity_order_key(b);
    };
    // Order has two effects: later badges are drawn over earlier ones where they overlap, and when
    // more than 256 are due the first in order get the places.
    if (!std::is_sorted(in_view.begin(), in_view.end(), by_order)) renderer::sort_by_entity_order(in_view);
    // The span now points into in_view, which is why that vector is declared outside this block.
    entities = in_view;
  }
  // A false result means the list is full, so the remaining entities are not looked at.
  for (const core::Entity entity : entities) {
    if (!place_badge(world, entity, frame)) break;
  }
  // Writes only the badges in use; what lies behind them in the buffer may be left from an earlier
  // frame, and the instance count in draw keeps it from being shown.
  if (!badges_.empty() && instance_buffer_) {
    (void)queue.write_buffer(*instance_buffer_, 0, std::as_bytes(std::span(badges_)));
  }
  if (!icons_.empty() && icon_instance_buffer_) {
    (void)queue.write_buffer(*icon_instance_buffer_, 0, std::as_bytes(std::span(icons_)));
  }
  if (badges_.empty()) return;
  std::optional<core::Entity> named = badge_entity_;
  if (!named && frame.visible != nullptr && !frame.visible->empty()) named = *frame.visible->begin();
  if (!named) return;
  // One item stands for all the badges and favicons. Its entity only gives the item a name, as
  // draw reads the lists and ignores the group.
  renderer::DrawItem item;
  item.entity = *named;
  item.renderer = renderer_name;
  item.z_value = -2;
  item.layer = 2;
  out.push_back(item);
}

void LinkElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                               renderer::DrawContext& draw_context) {
  (void)context, (void)group;
  // An item made before the badges moved on to another named entity can still be in the draw list: the
  // badges go out once a frame.
  if (drawn_this_frame_) return;
  // Returning here leaves the once-a-frame flag unset, so a later item in the same frame can still
  // draw the badges.
  if (badges_.empty() || !draw_context.pass || !badge_pipeline_ || !camera_bind_group_ || !vertex_buffer_ ||
      !instance_buffer_) {
    return;
  }
  gpu::RenderPass& pass = *draw_context.pass;
  pass.set_pipeline(badge_pipeline_);
  pass.set_bind_group(0, camera_bind_group_);
  pass.set_vertex_buffer(0, vertex_buffer_, 0, vertex_buffer_->size());
  pass.set_vertex_buffer(1, instance_buffer_, 0, instance_buffer_->size());
  // Six vertices for the unit square, one instance per badge.
  pass.draw(6, static_cast<std::uint32_t>(badges_.size()), 0, 0);
  drawn_this_frame_ = true;
  std::uint32_t draws = 1;
  // Favicons come after all the badges so that they land on the white plates rather than under
  // them. Each has its own texture and so its own bind group, which is why they can't share one
  // instanced draw.
  if (!icon_keys_.empty() && favicon_pipeline_ && icon_instance_buffer_) {
    pass.set_pipeline(favicon_pipeline_);
    pass.set_vertex_buffer(0, vertex_buffer_, 0, vertex_buffer_->size());
    for (std::size_t i = 0; i < icon_keys_.size(); ++i) {
      // Looked up again by address instead of keeping a pointer from the layout, because the entry
      // may have been erased or changed in between.
      const auto found = favicons_.find(icon_keys_[i]);
      if (found == favicons_.end()) continue;
      const auto* loaded = std::get_if<FaviconLoaded>(&found->second);
      if (loaded == nullptr) continue;  // pruned or replaced since the badges were laid out
      pass.set_bind_group(0, loaded->bind_group);
      // Binds just this icon's 32 bytes, so instance 0 of the draw is icon i: the third icon, i =
      // 2, starts at byte 64.
      pass.set_vertex_buffer(1, icon_instance_buffer_, i * sizeof(LinkIconInstance), sizeof(LinkIconInstance));
      pass.draw(6, 1, 0, 0);
      ++draws;
    }
  }
  // The count is one for the badges plus one for each favicon drawn; the counter is optional.
  if (draw_context.draw_counter) *draw_context.draw_counter += draws;
}

}  // namespace quillmere::plugins::link
