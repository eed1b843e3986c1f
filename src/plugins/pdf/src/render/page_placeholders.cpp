// The world side of the pdf renderer: the "Loading…" placeholders of pages not built yet.

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "render/pdf_renderer.hpp"

namespace quillmere::plugins::pdf {

namespace {

namespace ct = core::text;

constexpr utils::Color placeholder_fill_color{0.97f, 0.97f, 0.98f, 1.0f};
constexpr utils::Color placeholder_outline_color{0.74f, 0.75f, 0.80f, 1.0f};
constexpr float placeholder_outline_width = 1.5f;
constexpr ct::Color placeholder_caption_color{0.45f, 0.47f, 0.52f, 1.0f};

// The largest value stays as it is, since adding one to it would be signed overflow, which is
// undefined: 7 gives 8, 2147483647 gives itself.
std::int32_t saturating_next(std::int32_t value) {
  return value == std::numeric_limits<std::int32_t>::max() ? value : value + 1;
}

// The parts both children share: centred on the page, its child, never picked on their own.
void insert_child_parts(core::WorldContext& world, core::Entity child, core::Entity page,
                        const core::BoundingBox& bounds) {
  (void)world.insert_component(child, core::Transform{});
  (void)world.insert_component(child, bounds);
  (void)world.insert_component(child, core::Parent{page});
  (void)world.insert_component(child, core::NonSelectable{});
}

// The box takes the page's full width and height, so centring the text both ways puts the caption
// in the middle of the page. A page 842 high gets a font size of 42, because 5 % of it is 42.1 and
// the cap applies.
ct::TextBoxContent placeholder_caption(float width, float height) {
  ct::TextBoxContent box = text::with_plain_text(ct::TextBoxContent(width), page_placeholder_text);
  box.height = height;
  box.font_size = placeholder_font_size(height);
  box.effective_font_size = box.font_size;
  box.color = placeholder_caption_color;
  box.alignment = ct::TextAlign::Center;
  box.vertical_align = ct::VerticalAlign::Center;
  box.centered = true;
  return box;
}

// Both children stack above the page by counting up from its own values. A page with local z 4 and
// z index 0 gets a background at local z 5 and z index 0, and a caption at local z 6 and z index
// 1, in the page's layer. A page without a local z counts as 0, so its children get 1 and 2.
PagePlaceholder spawn_placeholder(core::WorldContext& world, core::Entity page, float w, float h) {
  // The corners lie around the origin because the children keep an identity transform under the
  // page: 600 by 800 gives -300 to 300 and -400 to 400.
  const core::BoundingBox bounds{{-w / 2, -h / 2}, {w / 2, h / 2}};
  // Read and released before the children's inserts borrow the same storages.
  core::ZIndex z{0, core::ZIndex::normal_layer};
  if (const auto page_z = world.get<core::ZIndex>(page)) z = *page_z;
  std::int32_t background_local_z = 1;
  if (const auto page_local_z = world.get<core::LocalZ>(page)) background_local_z = saturating_next(page_local_z->value);

  PagePlaceholder made{world.spawn(), {}};
  (void)world.insert_component(made.background,
                               core::Geometry{core::Geometry::rect, {std::max(w, 1.0f), std::max(h, 1.0f), 0.0f}});
  (void)world.insert_component(made.background, core::Fill::solid_color(placeholder_fill_color));
  (void)world.insert_component(made.background, core::Stroke{placeholder_outline_color, placeholder_outline_width});
  insert_child_parts(world, made.background, page, bounds);
  (void)world.insert_component(made.background, core::LocalZ{background_local_z});
  (void)world.insert_component(made.background, z);
  // The entity is made straight in the world, not by a command, so it is entered in the change
  // record by hand, once its components are in place.
  world.changes.mark_created(made.background);

  made.caption = world.spawn();
  (void)world.insert_component(made.caption, placeholder_caption(std::max(w, 1.0f), std::max(h, 1.0f)));
  insert_child_parts(world, made.caption, page, bounds);
  (void)world.insert_component(made.caption, core::LocalZ{saturating_next(background_local_z)});
  (void)world.insert_component(made.caption, core::ZIndex{saturating_next(z.value), z.layer});
  world.changes.mark_created(made.caption);
  return made;
}

}  // namespace

// Heights up to 240 give 12, a height of 600 gives 30, and 840 or more gives 42.
float placeholder_font_size(float page_height) {
  return std::min(42.0f, std::max(12.0f, 0.05f * std::max(page_height, 1.0f)));
}

// The given list must be complete: an entity missing from it loses both its built page and its
// placeholder. Outdated placeholders go before new ones are made, and captions are laid out last
// so that new ones are included.
void PdfRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> owned) {
  const std::unordered_set<core::Entity> listed(owned.begin(), owned.end());
  std::erase_if(pages_, [&listed](const auto& entry) { return !listed.contains(entry.first); });

  std::vector<PagePlaceholder> gone;
  // A placeholder survives only while its page is listed and still unbuilt. The others are copied
  // out before their entry is erased, because the entry is what names the two entities to despawn.
  std::erase_if(placeholders_, [&](const auto& entry) {
    if (listed.contains(entry.first) && !pages_.contains(entry.first)) return false;
    gone.push_back(entry.second);
    return true;
  });
  // The caption first: its laid-out lines are children of its own.
  for (const PagePlaceholder& placeholder : gone) {
    (void)core::despawn_recursive(world, placeholder.caption);
    (void)core::despawn_recursive(world, placeholder.background);
  }

  for (const core::Entity page : owned) {
    // This also makes a page listed twice harmless, as the second visit finds the entry made by
    // the first.
    if (placeholders_.contains(page) || pages_.contains(page)) continue;
    float w = 0;
    float h = 0;
    {
      // The size is copied out in a scope of its own, so the component is released before the
      // spawn inserts into the world. An entity without a page source gets no placeholder.
      const auto source = world.get<PdfPageSource>(page);
      if (!source) continue;
      w = source->width;
      h = source->height;
    }
    placeholders_.emplace(page, spawn_placeholder(world, page, w, h));
  }

  // Worked out afresh on each update. Without a font loader in the world it stays false, so
  // captions that cannot be laid out yet do not keep frames coming by themselves.
  captions_wait_for_fonts_ = false;
  if (!placeholders_.empty()) {
    if (const auto* shared = world.resource<text::SharedFontLoader>()) {
      // Copying the handle avoids relying on a pointer into the world's resources while the layout
      // below works on that same world.
      const text::SharedFontLoader fonts = *shared;
      auto store = fonts.borrow_mut();
      for (const auto& [page, placeholder] : placeholders_) {
        // A caption whose font is still loading keeps frames coming until it can be laid out: nothing
        // else would run this update again for it.
        if (world.world.has<ct::TextBoxContent>(placeholder.caption) &&
            !text::sync_text_box(placeholder.caption, world, *store)) {
          captions_wait_for_fonts_ = true;
        }
      }
    }
  }
  placeholders_dirty_ = false;
}

}  // namespace quillmere::plugins::pdf
