// The renderer's per-frame bookkeeping that is not drawing: measured bounds, the "font_status" event, and
// the answers about fonts that the render runtime and the board host ask for.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::text_element {
namespace {

using core::text::TextContent;

// Counted in calls of measure_changed_texts, not in seconds.
constexpr std::uint64_t cache_lifetime = 60;
// Counted in calls of report_font_status: an unchanged list that is not empty is sent again on
// every 20th.
constexpr std::uint32_t status_repeat_interval = 20;
constexpr text::FontStyle all_styles[] = {text::FontStyle::Regular, text::FontStyle::Bold, text::FontStyle::Italic,
                                          text::FontStyle::BoldItalic};

// NaN never equals itself, so without the second test a box holding NaN would be written and
// marked as changed at every measurement.
bool same_number(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same_box(const core::BoundingBox& a, const core::BoundingBox& b) {
  return same_number(a.min.x, b.min.x) && same_number(a.min.y, b.min.y) && same_number(a.max.x, b.max.x) &&
         same_number(a.max.y, b.max.y);
}

bool structure_changed(const core::ChangeTracker& changes) {
  return changes.structure_changed || !changes.spawned.empty() || !changes.despawned.empty();
}

FontKey key_of(const TextContent& content) {
  return {content.font_id, text::font_style(content.bold, content.italic)};
}

// Sorted by bytes, each id once.
void sort_unique(std::vector<std::string>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// A key whose own load failed, or whose stand-in (the store's resolution) failed: it will never be ready.
bool key_failed(const text::FontLoader& store, const FontKey& key) {
  const auto failed = [&](text::FontKeyView k) {
    return store.sdf_failed(k.font_id, k.style) || store.vector_failed(k.font_id, k.style);
  };
  return failed(key) || failed(store.resolve_font_key(key.font_id, key.style));
}

// Finds queued keys that are neither loaded nor known to the store in any load state, that is,
// work that still waits for a frame to start it.
bool queued_key_unstarted(const text::FontLoader& store, const std::vector<FontKey>& queue, text::AtlasKind kind) {
  return std::any_of(queue.begin(), queue.end(), [&](const FontKey& key) {
    const bool loaded = kind == text::AtlasKind::Sdf ? store.sdf_atlas_loaded(key.font_id, key.style)
                                                     : store.vector_atlas_loaded(key.font_id, key.style);
    return !loaded && !store.load_state(kind, key.font_id, key.style);
  });
}

}  // namespace

// A size exactly at the threshold already counts as vector.
bool draws_as_vector(float screen_size) { return screen_size >= vector_text_threshold; }

// Measuring comes first, so a font change noticed by report_font_status is acted on in the next
// update, not in this one.
void TextElementRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> entities) {
  measure_changed_texts(world, entities);
  report_font_status(world);
}

void TextElementRenderer::measure_changed_texts(core::WorldContext& world, std::span<const core::Entity> entities) {
  std::vector<core::Entity> chosen;
  // The counter is compared with its value at the last measurement, so several font changes in
  // between cause only one full pass.
  const bool fonts_came = font_changes != font_changes_measured;
  font_changes_measured = font_changes;
  // Entries that measure_with_atlas flagged as provisional would still match their text, so they
  // must go before the loop or the new font would not be measured.
  if (fonts_came) std::erase_if(layout_cache, [](const auto& entry) { return entry.second.provisional; });
  if (structure_changed(world.changes) || fonts_came) {
    chosen.assign(entities.begin(), entities.end());
  } else {
    // Walks the given entities, not the changed set, so changed texts outside the span are left
    // alone.
    const core::EntitySet changed = world.changes.changed_entities_of<TextContent>();
    for (const core::Entity entity : entities) {
      if (changed.contains(entity)) chosen.push_back(entity);
    }
  }
  for (const core::Entity entity : chosen) {
    std::optional<TextMetrics> measured;
    {
      // The inner block ends the read access to the content before the bounds are written below.
      const auto content = world.get<TextContent>(entity);
      if (!content) continue;
      const std::uint64_t hash = text_hash(content->text);
      // The same text and style were measured before, so the bounds are left as they are and only
      // the entry's age is renewed.
      if (auto cached = layout_cache.find(entity); cached != layout_cache.end() && cached->second.matches(hash, *content)) {
        cached->second.last_used = layout_frame;
        continue;
      }
      bool provisional = false;
      const std::optional<TextMetrics> from_atlas = measure_with_atlas(*font_store_.borrow(), *content, &provisional);
      if (from_atlas) {
        // Every new entry takes the next layout_sequence number, so a replaced layout can be told
        // from the one before it even for the same entity.
        layout_cache.insert_or_assign(entity, LayoutCacheEntry{hash, content->font_size, content->font_id,
                                                               text::font_style(content->bold, content->italic),
                                                               content->z, *from_atlas, ++layout_sequence,
                                                               layout_frame, provisional});
      } else {
        // An estimate is not cached: the font's arrival, or the next change, measures it.
        layout_cache.erase(entity);
      }
      measured = from_atlas.value_or(estimated_text_metrics(content->font_size, content->text.size()));
    }
    const core::BoundingBox bounds = text_bounds_box(*measured);
    if (auto box = world.get_mut<core::BoundingBox>(entity)) {
      // Measuring often gives the same box again; skipping it avoids a change mark that others
      // would follow for nothing.
      if (same_box(*box, bounds)) continue;
      *box = bounds;
      box.reset();
      // Culling, the spatial index and hit tests follow change marks; the cache ends the round next frame.
      world.changes.mark_changed<core::BoundingBox>(entity);
    } else {
      (void)world.insert_component(entity, bounds);  // refused only for a dead entity, which needs none
    }
  }
  ++layout_frame;
  // The subtraction below is unsigned and would wrap around during the first 60 frames.
  if (layout_frame >= cache_lifetime) {
    // At frame 100, entries last used before frame 40 are dropped and one used at 40 stays. Only
    // entities chosen above renew their entry, so a text that rests loses it and is simply
    // measured again when it is next chosen.
    std::erase_if(layout_cache, [&](const auto& entry) { return entry.second.last_used < layout_frame - cache_lifetime; });
  }
}

void TextElementRenderer::report_font_status(core::WorldContext& world) {
  std::vector<std::string> loading;
  {
    const auto store = font_store_.borrow();
    for (const FontKey& key : used_fonts) {
      // A key whose load failed will never be ready: it is not loading, and reporting it so would keep the
      // board drawing for good.
      if (!store->style_ready(key.font_id, key.style) && !key_failed(*store, key)) loading.push_back(key.font_id);
    }
    std::vector<std::string> in_flight;
    // Loads in progress are reported too, even for fonts that no text in used_fonts asks for.
    for (const auto kind : {text::AtlasKind::Sdf, text::AtlasKind::Vector}) {
      for (auto& key : store->loading_keys(kind)) in_flight.push_back(std::move(key.font_id));
    }
    sort_unique(in_flight);
    loading.insert(loading.end(), in_flight.begin(), in_flight.end());
    // Joins the two sources. Sorting also lets the list be compared directly with the last
    // reported one.
    sort_unique(loading);
  }
  ++update_count;
  // A list of another length is sent at once, and so is a different list of the same length. When
  // the last font is done, the empty list therefore goes out once and then nothing more is sent.
  if (loading.size() == reported_loading_fonts.size()) {
    if (loading.empty()) return;
    if (loading == reported_loading_fonts && update_count % status_repeat_interval != 0) return;
  }
  // Repeated reports do not count as a font change; only a different list makes the next update
  // measure all texts again.
  if (loading != reported_loading_fonts) ++font_changes;
  // Copied first, because the event below takes the list by move.
  reported_loading_fonts = loading;
  core::push_ui_event(world, "font_status", nlohmann::json{{"loadingFonts", std::move(loading)}});
}

std::vector<FontKey> TextElementRenderer::board_font_keys(const core::WorldContext& world) const {
  // While used_fonts is empty the keys are gathered from the texts in the world instead. Either
  // way each key comes once, so font_progress does not count a font twice.
  if (!used_fonts.empty()) return {used_fonts.begin(), used_fonts.end()};
  text::FontKeySet keys;
  for (auto [entity, content] : world.query<const TextContent>()) keys.insert(key_of(content));
  return {keys.begin(), keys.end()};
}

bool TextElementRenderer::is_world_ready(const core::WorldContext& world) const {
  {
    // A world without texts is ready at once, even while fonts are still loading.
    auto texts = world.query<const TextContent>();
    if (texts.begin() == texts.end()) return true;
  }
  const std::vector<FontKey> keys = board_font_keys(world);
  const auto store = font_store_.borrow();
  return std::all_of(keys.begin(), keys.end(),
                     [&](const FontKey& key) { return store->style_ready(key.font_id, key.style); });
}

// Gives the ready keys and the total. Both are 0 for a world without texts, so a caller must not
// divide by the total unchecked.
std::pair<std::size_t, std::size_t> TextElementRenderer::font_progress(const core::WorldContext& world) const {
  const std::vector<FontKey> keys = board_font_keys(world);
  const auto store = font_store_.borrow();
  const auto ready = std::count_if(keys.begin(), keys.end(),
                                   [&](const FontKey& key) { return store->style_ready(key.font_id, key.style); });
  return {static_cast<std::size_t>(ready), keys.size()};
}

bool TextElementRenderer::keep_animating() const {
  const auto store = font_store_.borrow();
  // The default font counts in all four styles, even when no text uses it.
  const std::string& default_font = store->config().default_font;
  for (const auto style : all_styles) {
    if (store->sdf_loading(default_font, style) || store->vector_loading(default_font, style)) return true;
  }
  if (!store->pending_requests().empty() || store->fonts_loading()) return true;
  // A queued load that has not begun is not in progress for the store. Without this test the
  // frames could stop before the one that would start it.
  if (queued_key_unstarted(*store, sdf_load_queue, text::AtlasKind::Sdf) ||
      queued_key_unstarted(*store, vector_load_queue, text::AtlasKind::Vector)) {
    return true;
  }
  // Until the last load's end has been reported: the board's screen keeps asking for frames while it
  // believes a font is loading.
  return *fonts_changed_.borrow() || !waiting_for_font.empty() || !reported_loading_fonts.empty();
}

// Picks the texts whose way of drawing at the camera's zoom differs from the one noted in
// render_modes. Entities without a noted mode are skipped.
std::vector<core::Entity> TextElementRenderer::entities_for_view_change(const core::WorldContext& world,
                                                                        const core::EntitySet& entities,
                                                                        const renderer::Camera& camera) {
  std::vector<core::Entity> changed;
  const float zoom = camera.zoom;
  for (const core::Entity entity : entities) {
    const auto mode = render_modes.find(entity);
    if (mode == render_modes.end()) continue;
    const auto content = world.get<TextContent>(entity);
    if (!content) continue;
    float scale = 1.0f;
    if (const auto transform = core::resolve_world_transform(world, entity)) {
      // Mirrored elements have a negative scale, and only the height decides the size on screen.
      scale = std::abs(transform->scale.y);
    } else if (const auto own = world.get<core::Transform>(entity)) {
      scale = std::abs(own->scale.y);
    }
    // Cancels the zoom in the product below: size 20 at scale 1 and zoom 4 gives 0.25 * 20 * 4 =
    // 20, where an ordinary text gives 80. The lower bound avoids a division by zero.
    if (content->fixed_screen_size) scale /= std::max(zoom, 0.0001f);
    if (draws_as_vector(scale * content->font_size * zoom) != mode->second) changed.push_back(entity);
  }
  return changed;
}

// Adds the texts whose font has become ready to the list and stops waiting for them. The list is
// only appended to, and an entity can be in it more than once, for example as the parent of
// several texts.
void TextElementRenderer::take_ready_waiting(const core::WorldContext& world, std::vector<core::Entity>& ready) {
  const auto store = font_store_.borrow();
  // The keys are collected first, since erasing from the map while looping over it would break the
  // iteration.
  std::vector<FontKey> ready_keys;
  for (const auto& [key, waiting] : waiting_for_font) {
    if (store->style_ready(key.font_id, key.style)) ready_keys.push_back(key);
  }
  for (const FontKey& key : ready_keys) {
    const auto found = waiting_for_font.find(key);
    for (const core::Entity entity : found->second) {
      ready.push_back(entity);
      if (const auto parent = world.get<core::Parent>(entity)) ready.push_back(parent->entity);
    }
    waiting_for_font.erase(found);
  }
  // Failed keys are given up and logged once. If they stayed, waiting_for_font would never be
  // empty and keep_animating would ask for frames forever.
  std::erase_if(waiting_for_font, [&](const auto& entry) {
    if (!key_failed(*store, entry.first)) return false;
    utils::logger(std::string(sdf_renderer_log_target))
        .warn("font {} {} failed to load: {} waiting texts are not drawn", entry.first.font_id,
              text::font_style_name(entry.first.style), entry.second.size());
    return true;
  });
}

}  // namespace quillmere::plugins::text_element
