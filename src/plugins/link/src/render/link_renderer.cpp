#include "render/link_renderer.hpp"

#include <array>
#include <chrono>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "loader/favicon_loader.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"

namespace quillmere::plugins::link {
namespace {

spdlog::logger& link_log() { return utils::logger(std::string(link_render_log_target)); }

constexpr auto both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;

// One texture of the favicon's own size, sampled through the icon layout: camera, picture, sampler.
gpu::Result<std::shared_ptr<gpu::BindGroup>> make_favicon_bind_group(
    gpu::Device& device, gpu::Queue& queue, const renderer::PendingTextureUpload& upload,
    const std::shared_ptr<gpu::BindGroupLayout>& layout, const std::shared_ptr<gpu::Buffer>& camera,
    const std::shared_ptr<gpu::Sampler>& sampler) {
  if (upload.width == 0 || upload.height == 0 ||
      upload.pixels.size() != std::size_t{upload.width} * upload.height * 4) {
    return gpu::gpu_error("Decode error: pixel data does not match the image size");
  }
  auto texture = device.create_texture({"link_favicon_texture",
                                        {upload.width, upload.height, 1},
                                        1,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm_srgb,
                                        gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
  if (!texture) return std::unexpected(texture.error());
  if (auto written = queue.write_texture({*texture, 0, {}, gpu::TextureAspect::all},
                                         std::as_bytes(std::span(upload.pixels)), {0, upload.width * 4, upload.height},
                                         {upload.width, upload.height, 1});
      !written) {
    return std::unexpected(written.error());
  }
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error());
  return device.create_bind_group({"link_favicon_bind_group",
                                   layout,
                                   {{0, gpu::BufferBinding{camera}}, {1, std::move(*view)}, {2, sampler}}});
}

}  // namespace

LinkElementRenderer::LinkElementRenderer() : LinkElementRenderer(std::make_unique<FaviconLoads>()) {}

LinkElementRenderer::LinkElementRenderer(std::unique_ptr<FaviconLoads> loads) : loads_(std::move(loads)) {}

LinkElementRenderer::~LinkElementRenderer() = default;

void LinkElementRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) link_log().error("link renderer set-up failed: {}", made.error().message);
}

gpu::Result<void> LinkElementRenderer::set_up(const renderer::GpuState& state) {
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  auto camera_layout = device.create_bind_group_layout(
      {"link_bind_group_layout", {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto icon_layout = device.create_bind_group_layout(
      {"link_icon_bind_group_layout",
       {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer},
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
  const renderer::Camera placeholder{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  const auto camera_bytes = renderer::CameraUniform::from_camera(placeholder).to_bytes();
  auto camera = device.create_buffer_init("link_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                          camera_bytes);
  if (!camera) return std::unexpected(camera.error());
  auto camera_group =
      device.create_bind_group({"link_bind_group", *camera_layout, {{0, gpu::BufferBinding{*camera}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  gpu::SamplerDescriptor sampler_descriptor;
  sampler_descriptor.label = "link_favicon_sampler";
  sampler_descriptor.mag_filter = gpu::FilterMode::linear;
  sampler_descriptor.min_filter = gpu::FilterMode::linear;
  auto sampler = device.create_sampler(sampler_descriptor);
  if (!sampler) return std::unexpected(sampler.error());

  camera_layout_ = std::move(*camera_layout);
  icon_layout_ = std::move(*icon_layout);
  camera_buffer_ = std::move(*camera);
  camera_bind_group_ = std::move(*camera_group);
  favicon_sampler_ = std::move(*sampler);
  written_camera_ = placeholder;
  // Favicons made for earlier objects are made again from their addresses.
  std::erase_if(favicons_, [](const auto& entry) { return std::holds_alternative<FaviconLoaded>(entry.second); });
  return {};
}

void LinkElementRenderer::configure(const nlohmann::json& settings) { settings_ = link_settings_from_json(settings); }

bool LinkElementRenderer::keep_animating() const {
  if (!loads_->pending_uploads().borrow()->empty() || !loads_->failures().borrow()->empty()) return true;
  for (const auto& [url, state] : favicons_) {
    if (std::holds_alternative<FaviconLoading>(state)) return true;
  }
  return false;
}

std::optional<double> LinkElementRenderer::redraw_delay_ms() const {
  if (!keep_animating()) return std::nullopt;
  return favicon_poll_interval_ms;
}

bool LinkElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<core::EntityLink>(entity);
}

std::span<const core::TypeId> LinkElementRenderer::watched_components() const {
  static const std::array<core::TypeId, 3> watched = {core::TypeId::of<core::EntityLink>(),
                                                      core::TypeId::of<core::Transform>(),
                                                      core::TypeId::of<core::BoundingBox>()};
  return watched;
}

const FaviconState* LinkElementRenderer::request_favicon(const std::string& url) {
  const auto [entry, inserted] = favicons_.try_emplace(url, FaviconLoading{});
  if (inserted) loads_->load(url);
  return &entry->second;
}

void LinkElementRenderer::process_pending_uploads(gpu::Device& device, gpu::Queue& queue) {
  if (!icon_layout_ || !favicon_sampler_ || !camera_buffer_) return;
  const auto started = std::chrono::steady_clock::now();
  std::vector<renderer::PendingTextureUpload> uploads;
  std::swap(uploads, *loads_->pending_uploads().borrow_mut());
  for (const renderer::PendingTextureUpload& upload : uploads) {
    auto group = make_favicon_bind_group(device, queue, upload, icon_layout_, camera_buffer_, favicon_sampler_);
    if (!group) {
      // A texture the device refuses is a failure like any other: the badge keeps its arrow.
      loads_->failures().borrow_mut()->push_back(FaviconFailure{upload.key, group.error().message});
      continue;
    }
    favicons_.insert_or_assign(upload.key, FaviconLoaded{std::move(*group)});
  }
  std::vector<FaviconFailure> failures;
  std::swap(failures, *loads_->failures().borrow_mut());
  for (FaviconFailure& failure : failures) {
    // The address's query carries the user's own link: the log shows the address without it.
    link_log().warn("Favicon load failed for {}: {}", utils::url_for_log(failure.url), failure.error);
    favicons_.insert_or_assign(std::move(failure.url), FaviconFailed{std::move(failure.error)});
  }
  const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (took >= 4.0) {
    link_log().debug("perf link.process_pending_uploads took {:.2f}ms uploads={}", took, uploads.size());
  }
}

void LinkElementRenderer::prune_favicons(const core::WorldContext& world) {
  std::unordered_set<std::string> used;
  for (auto [entity, link] : world.query<const core::EntityLink>()) {
    (void)entity;
    if (auto url = favicon_url_for(link, settings_)) used.insert(std::move(*url));
  }
  std::erase_if(favicons_, [&](const auto& entry) { return !used.contains(entry.first); });
}

void LinkElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                  renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  (void)out;  // the badges are drawn by the badge pass
  // Loads advance only here, on the engine's thread: what finished since the last frame lands in the lists.
  loads_->poll();
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  process_pending_uploads(*frame.gpu->device, *frame.gpu->queue);
  if (camera_buffer_ && written_camera_ != frame.camera) {
    const auto bytes = renderer::CameraUniform::from_camera(frame.camera).to_bytes();
    if (frame.gpu->queue->write_buffer(*camera_buffer_, 0, bytes)) written_camera_ = frame.camera;
  }
  if (!favicons_.empty() && (frame.rebuild_all || !world.changes.despawned.empty())) prune_favicons(world);
  if (!icon_layout_) return;
  for (const core::Entity entity : entities) {
    const auto link = world.get<core::EntityLink>(entity);
    if (!link) continue;
    if (auto url = favicon_url_for(*link, settings_)) request_favicon(*url);
  }
}

}  // namespace quillmere::plugins::link
