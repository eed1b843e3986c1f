/*
 * Holds the element renderers, passes GPU state, sizes and settings on to them, and answers
 * questions about their cached items, content bounds, ownership and stacking. Renderers and the
 * GPU may arrive in either order: whichever comes second triggers init for the renderers that
 * support the backend. A configure call leaves the renderer's name in changed_renderers, which
 * that renderer's turn reads and then erases. Content bounds come either from the owned sets those
 * turns keep or from asking the renderers afresh. The free functions at the end work from the
 * world alone, so a turn can use them as well.
 */
#include "quillmere/renderer/runtime/render_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/z_layer.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

// A renderer that lists no backends supports none: it can be registered and configured but gets
// neither init nor resize.
bool ElementRenderer::supports(gpu::BackendCode backend) const {
  const auto codes = supported_backends();
  return std::find(codes.begin(), codes.end(), backend) != codes.end();
}

// A null pointer reads as an empty list. The static gives the returned reference something that
// outlives the call.
const std::vector<DrawGroup>& FrameRenderOutput::group_list() const {
  static const std::vector<DrawGroup> none;
  return groups ? *groups : none;
}

const core::EntitySet& FrameRenderOutput::visible_set() const {
  static const core::EntitySet none;
  return visible ? *visible : none;
}

// Both pointers are set, so a reader may dereference them without the null check that group_list
// and visible_set make.
FrameRenderOutput empty_frame_output() {
  FrameRenderOutput output;
  output.groups = std::make_shared<const std::vector<DrawGroup>>();
  output.visible = std::make_shared<const core::EntitySet>();
  return output;
}

double now_unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which is reported as 0.
  if (since.count() < 0) return 0.0;
  return std::chrono::duration<double, std::milli>(since).count();
}

RenderRuntime::RenderRuntime() : render_context(std::make_unique<HeadlessRenderContext>()) {}
RenderRuntime::~RenderRuntime() = default;

void RenderRuntime::register_renderer(std::unique_ptr<ElementRenderer> renderer) {
  // With a GPU already attached, this is where a late renderer gets its init; otherwise attach_gpu
  // does it for the whole list.
  if (const GpuState* state = render_context ? render_context->gpu() : nullptr) {
    if (renderer->supports(state->backend)) renderer->init(*state);
  }
  // The index is taken before the push_back, while size() is still the slot about to be filled:
  // with two renderers held, the third gets 2. Registering a name again points it at the newer
  // renderer, and the older one stays in the list.
  renderer_index[std::string(renderer->name())] = renderers.size();
  renderers.push_back(std::move(renderer));
}

void RenderRuntime::attach_gpu(GpuState state) {
  render_context->attach_gpu(std::move(state));
  // Read back from the context because state has been moved from. Null means there is no GPU to
  // initialise for.
  const GpuState* gpu_state = render_context->gpu();
  if (!gpu_state) return;
  for (auto& renderer : renderers) {
    if (renderer->supports(gpu_state->backend)) renderer->init(*gpu_state);
  }
  utils::logger("quillmere_renderer").debug("Renderer backend = {}", gpu::backend_name(gpu_state->backend));
  resize_renderers(gpu_state->config.width, gpu_state->config.height);
}

// The pointer is borrowed from renderers, which keeps ownership; an unknown name gives null.
ElementRenderer* RenderRuntime::find_renderer(std::string_view name) const {
  const auto found = renderer_index.find(name);
  if (found == renderer_index.end() || found->second >= renderers.size()) return nullptr;
  return renderers[found->second].get();
}

void RenderRuntime::configure_renderer(std::string_view name, const nlohmann::json& settings) {
  ElementRenderer* renderer = find_renderer(name);
  if (!renderer) return;
  renderer->configure(settings);
  changed_renderers.insert(std::string(renderer->name()));
  // The larger count wins, so a longer run of full updates already pending is not cut short: 0
  // becomes 2, 5 stays 5.
  if (renderer->configure_needs_full_update()) full_update_frames = std::max(full_update_frames, 2u);
}

void RenderRuntime::configure_every_renderer(const nlohmann::json& settings) {
  for (const auto& renderer : renderers) {
    renderer->configure(settings);
    changed_renderers.insert(std::string(renderer->name()));
    if (renderer->configure_needs_full_update()) full_update_frames = std::max(full_update_frames, 2u);
  }
}

void RenderRuntime::resize_renderers(std::uint32_t width, std::uint32_t height) {
  const GpuState* state = render_context ? render_context->gpu() : nullptr;
  // Without a GPU the size is dropped here; attach_gpu later passes on the one in its own config.
  if (!state) return;
  for (auto& renderer : renderers) {
    if (renderer->supports(state->backend)) renderer->resize(*state, width, height);
  }
}

// Null means there is no entry for this pair, which is not the same as an entry with an empty
// list. The pointer leads into the cache, so it must not be kept across a cache update.
const std::vector<DrawItem>* RenderRuntime::cached_items(core::Entity entity, std::string_view renderer) const {
  const auto found = item_cache.find(entity);
  if (found == item_cache.end()) return nullptr;
  for (const CachedItems& entry : found->second) {
    if (entry.renderer == renderer) return &entry.items;
  }
  return nullptr;
}

std::vector<std::string_view> RenderRuntime::renderers_of_entity(core::Entity entity) const {
  std::vector<std::string_view> names;
  if (const auto found = item_cache.find(entity); found != item_cache.end()) {
    for (const CachedItems& entry : found->second) names.push_back(entry.renderer);
  }
  return names;
}

namespace {

// A rectangle of zero size still counts as a point to cover: (0, 0, 2, 2) with (5, 1, 5, 1) gives
// (0, 0, 5, 2). entity_world_bounds relies on this to add corners one at a time.
core::Rect unite(const core::Rect& a, const core::Rect& b) {
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
          std::max(a.max_y, b.max_y)};
}

// The content rectangle of one entity: the transformed local box, or the local box without a transform. The
// resolver keeps the parents' world transforms, so a pass over every element of a deep chain stays linear.
std::optional<core::Rect> content_box(const core::WorldContext& world, core::WorldTransformResolver& transforms,
                                      core::Entity entity) {
  std::optional<core::BoundingBox> bounds;
  if (auto box = world.get<core::BoundingBox>(entity)) bounds = *box;
  if (!bounds) return std::nullopt;
  if (const auto transform = transforms.resolve(entity)) {
    return core::transformed_aabb(*bounds, *transform);
  }
  return core::Rect{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
}

}  // namespace

// Relies on the owned sets filled by the renderers' turns, so an entity no turn has taken up yet
// is left out. Without a single boxed entity the result is nullopt, not a zero rectangle.
std::optional<core::Rect> RenderRuntime::content_bounds(const core::WorldContext& world) const {
  NameSet content_names;
  for (const auto& renderer : renderers) {
    if (renderer->counts_as_content()) content_names.insert(std::string(renderer->name()));
  }
  std::optional<core::Rect> result;
  core::WorldTransformResolver transforms(world);
  for (const auto& [name, owned] : owned_by_renderer) {
    if (!content_names.contains(name)) continue;
    for (const core::Entity entity : owned) {
      const auto box = content_box(world, transforms, entity);
      if (!box) continue;
      result = result ? unite(*result, *box) : *box;
    }
  }
  return result;
}

// Narrows down whom to ask, no more: callers still have to call owns on each candidate. The result
// must stay in index order, as a rebuild turns it into its list of changed entities.
std::vector<core::Entity> ownership_candidates(const ElementRenderer& renderer, const core::WorldContext& world,
                                               const std::vector<core::Entity>& every) {
  const auto types = renderer.owned_with();
  if (types.empty()) return every;
  std::vector<core::Entity> candidates;
  for (const core::TypeId type : types) {
    if (const core::ErasedStorage* storage = world.world.storage(type)) {
      candidates.insert(candidates.end(), storage->entities().begin(), storage->entities().end());
    }
  }
  // Live entities differ in index, so the index alone orders them as the world lists them.
  std::ranges::sort(candidates, {}, &core::Entity::index);
  // An entity carrying two of the types comes in once from each storage. Storages holding 2, 5 and
  // 5, 8 sort to 2, 5, 5, 8 and leave 2, 5, 8; the sort has to come first, since unique drops only
  // neighbours.
  if (types.size() > 1) {
    const auto repeated = std::ranges::unique(candidates, {}, &core::Entity::index);
    candidates.erase(repeated.begin(), repeated.end());
  }
  return candidates;
}

// Asks owns at the time of the call, so unlike content_bounds it does not depend on a turn having
// run.
std::optional<core::Rect> RenderRuntime::world_content_bounds(const core::WorldContext& world) const {
  std::vector<const ElementRenderer*> content;
  for (const auto& renderer : renderers) {
    if (renderer->counts_as_content()) content.push_back(renderer.get());
  }
  std::optional<core::Rect> result;
  if (content.empty()) return result;
  // Renderers that name their owner types settle their entities through those types' storages; only the
  // others are asked about every entity.
  const std::vector<core::Entity> every = world.world.entities();
  std::vector<const ElementRenderer*> asked_of_every;
  // Indexed by entity.index, so it is sized by slots and not by live entities, whose indices may
  // have gaps.
  std::vector<bool> owned_at(world.world.slot_count(), false);
  for (const ElementRenderer* renderer : content) {
    if (renderer->owned_with().empty()) {
      asked_of_every.push_back(renderer);
      continue;
    }
    for (const core::Entity entity : ownership_candidates(*renderer, world, every)) {
      if (renderer->owns(world, entity)) owned_at[entity.index] = true;
    }
  }
  core::WorldTransformResolver transforms(world);
  for (const core::Entity entity : every) {
    // The flag is tested first, so an entity already settled costs no further owns calls, and one
    // owned by several renderers is still measured once.
    const bool owned = owned_at[entity.index] || std::ranges::any_of(asked_of_every, [&](const ElementRenderer* r) {
                         return r->owns(world, entity);
                       });
    if (!owned) continue;
    const auto box = content_box(world, transforms, entity);
    if (!box) continue;
    result = result ? unite(*result, *box) : *box;
  }
  return result;
}

std::optional<core::Rect> entity_world_bounds(const core::WorldContext& world, core::Entity entity) {
  std::optional<core::BoundingBox> bounds;
  if (auto box = world.get<core::BoundingBox>(entity)) bounds = *box;
  if (!bounds) return std::nullopt;
  const core::Rect local{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
  const auto transform = core::resolve_world_transform(world, entity);
  if (!transform) return local;
  // The corner box turns the scaled corners about the box's centre; the scaled box (the index's usual
  // rectangle) turns about the centre of the scaled box. The index keeps their union, so that either reading
  // of an element's place finds it.
  const float cx = (local.min_x + local.max_x) * 0.5f;
  const float cy = (local.min_y + local.max_y) * 0.5f;
  const float c = std::cos(transform->rotation);
  const float s = std::sin(transform->rotation);
  const std::array<core::Vec2, 4> corners{core::Vec2{local.min_x, local.min_y}, core::Vec2{local.max_x, local.min_y},
                                          core::Vec2{local.max_x, local.max_y}, core::Vec2{local.min_x, local.max_y}};
  // Starts inside out, so the first unite yields exactly the first corner; a start at zero would
  // pull the origin into the box.
  core::Rect corner_box{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (const core::Vec2 corner : corners) {
    const float dx = (corner.x - cx) * transform->scale.x;
    const float dy = (corner.y - cy) * transform->scale.y;
    const float x = c * dx - s * dy + cx + transform->position.x;
    const float y = s * dx + c * dy + cy + transform->position.y;
    corner_box = unite(corner_box, core::Rect{x, y, x, y});
  }
  return unite(corner_box, core::transformed_aabb(*bounds, *transform));
}

std::int32_t raised_z_value(std::int32_t value) {
  constexpr std::int32_t lift = 1'000'000;
  // Compared before adding, because signed overflow is undefined. 5 becomes 1,000,005, while
  // 2,147,000,000 stops at 2,147,483,647.
  if (value > std::numeric_limits<std::int32_t>::max() - lift) return std::numeric_limits<std::int32_t>::max();
  return value + lift;
}

// A child stacks with its parent: it takes the parent's z order, and the parent's layer and value
// too unless it carries OverlayLayer or BackLayer. With value 9 under a parent of value 3 it gets
// 3, or 9 with one of those components. Only the direct parent is consulted for this; the raised
// check climbs further.
DrawKey entity_draw_key(const core::WorldContext& world, core::Entity entity,
                        const std::unordered_set<core::Entity>* raised) {
  const auto z_index_of = [&world](core::Entity e) {
    if (auto z = world.get<core::ZIndex>(e)) return *z;
    return core::ZIndex{};
  };
  const auto z_order_of = [&world](core::Entity e) -> std::uint32_t {
    if (auto order = world.get<core::ZOrder>(e)) return order->level;
    return 0;
  };
  DrawKey key;
  std::optional<core::Entity> parent;
  if (auto p = world.get<core::Parent>(entity)) parent = p->entity;
  if (!parent) {
    const core::ZIndex own = z_index_of(entity);
    key = {own.layer, own.value, z_order_of(entity)};
  } else {
    key.z_order = z_order_of(*parent);
    const bool own_layer =
        static_cast<bool>(world.get<core::OverlayLayer>(entity)) || static_cast<bool>(world.get<core::BackLayer>(entity));
    const core::ZIndex source = own_layer ? z_index_of(entity) : z_index_of(*parent);
    key.layer = source.layer;
    key.z_value = source.value;
  }
  if (raised && !raised->empty()) {
    // Bounded by the number of live entities, so a cycle of Parent references cannot hang the walk.
    std::optional<core::Entity> current = entity;
    for (std::size_t steps = 0; current && steps <= world.world.size(); ++steps) {
      // The entity itself or any ancestor reached may be the raised one. The layer is left alone,
      // so raising lifts within a layer, and the break keeps the lift from being added twice when
      // several ancestors are raised.
      if (raised->contains(*current)) {
        key.z_order = std::numeric_limits<std::uint32_t>::max();
        key.z_value = raised_z_value(key.z_value);
        break;
      }
      auto p = world.get<core::Parent>(*current);
      current = p ? std::optional<core::Entity>(p->entity) : std::nullopt;
    }
  }
  return key;
}

}  // namespace quillmere::renderer
