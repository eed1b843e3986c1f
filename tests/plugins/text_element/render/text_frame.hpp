#pragma once

// A set-up text renderer on the null back end with a board around it: fonts put straight into the store,
// texts spawned with a transform, and frames run through prepare as the render runtime runs them.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "null_renderer.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"

namespace kavelo::testing {

// Cap height 10, so size 20 gives the scale 2; "A" and "B" have glyphs, the rest of the alphabet has none.
inline quillmere::plugins::text::SdfAtlas frame_sdf_atlas() {
  namespace text = quillmere::plugins::text;
  text::SdfAtlas atlas;
  atlas.width = atlas.height = 4;
  atlas.texture.assign(16, 0);
  atlas.aspect = 0.5f;
  atlas.cap_height = 10.0f;
  atlas.ascent = 8.0f;
  atlas.descent = 2.0f;
  atlas.line_gap = 1.0f;
  atlas.ix = 1.0f;
  atlas.iy = 2.0f;
  atlas.row_height = 14.0f;
  atlas.space_advance = 6.0f;
  atlas.chars[U'A'] = text::SdfGlyph{{0.0f, 0.0f, 2.0f, 4.0f}, U'A', 1.0f, 10.0f, 0};
  atlas.chars[U'B'] = text::SdfGlyph{{2.0f, 0.0f, 4.0f, 4.0f}, U'B', 2.0f, 12.0f, 0};
  return atlas;
}

inline quillmere::plugins::text::VectorAtlas frame_vector_atlas() {
  quillmere::plugins::text::VectorAtlas atlas;
  atlas.meta.units_per_em = 1000;
  atlas.meta.line_metrics.ascender = 900.0f;
  atlas.meta.grid_width = 2;
  atlas.meta.grid_height = 2;
  atlas.glyphs.resize(2);
  atlas.grid_infos.resize(2);
  atlas.curves.assign(6, 0.5f);
  atlas.grid.assign(16, 1);
  atlas.glyph_index = {{U'A', 0}, {U'B', 1}};
  atlas.bounds = {{0.0f, 0.0f, 500.0f, 700.0f}, {50.0f, 0.0f, 550.0f, 700.0f}};
  atlas.advances = {600.0f, 650.0f};
  return atlas;
}

// A listed font with all four styles.
inline quillmere::plugins::text::FontInfo four_style_font(const std::string& id) {
  quillmere::plugins::text::FontInfo font = regular_only_font(id);
  font.variants.bold = id + "-Bold";
  font.variants.italic = id + "-Italic";
  font.variants.bold_italic = id + "-BoldItalic";
  return font;
}

struct TextFrame : NullTextRenderer {
  explicit TextFrame(bool storage_buffers = false) : NullTextRenderer(storage_buffers) {
    EXPECT_TRUE(renderer.set_up(state));
    run_loads();  // the start-up load fails offline and leaves the store alone
    configure({four_style_font("roboto"), regular_only_font("inter")});
    device->clear();
  }

  void configure(std::vector<quillmere::plugins::text::FontInfo> fonts) {
    quillmere::plugins::text::FontConfig config;
    config.default_font = "roboto";
    config.fonts = std::move(fonts);
    *renderer.font_store().borrow_mut() = quillmere::plugins::text::FontLoader(std::move(config), "/assets/fonts");
  }
  void load(std::string_view id, quillmere::plugins::text::FontStyle style = quillmere::plugins::text::FontStyle::Regular) {
    auto store = renderer.font_store().borrow_mut();
    store->store_sdf_atlas(id, style, frame_sdf_atlas());
    store->store_vector_atlas(id, style, frame_vector_atlas());
  }

  quillmere::core::Entity add_text(std::string characters, float size, float x = 0.0f, float y = 0.0f,
                                   std::string font = "roboto", bool with_box = true) {
    using namespace quillmere;
    const core::Entity entity = world.spawn();
    core::text::TextContent content(std::move(characters), size);
    content.font_id = std::move(font);
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    if (with_box) {
      const float width = 0.6f * size * static_cast<float>(content.text.size());
      EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{0.0f, -0.8f * size}, {width, 0.3f * size}}));
    }
    EXPECT_TRUE(world.insert_component(entity, std::move(content)));
    visible.insert(entity);
    return entity;
  }

  // One prepare over `changed`, then the end of the frame.
  std::vector<quillmere::renderer::DrawItem> frame(std::vector<quillmere::core::Entity> changed,
                                                   bool rebuild_all = false) {
    quillmere::renderer::FrameContext context;
    context.gpu = &state;
    context.interaction = &interaction;
    context.visible = &visible;
    context.camera = camera;
    context.rebuild_all = rebuild_all;
    std::vector<quillmere::renderer::DrawItem> items;
    renderer.prepare(world, changed, context, items);
    reprepare = std::move(context.reprepare_requests);
    world.changes.clear();
    return items;
  }
  // A full frame over every text, as the first frame of a board.
  std::vector<quillmere::renderer::DrawItem> first_frame() {
    return frame({visible.begin(), visible.end()}, true);
  }

  // The queue writes since the last clear whose target carries the label (prefix).
  std::size_t writes_to(std::string_view prefix) const {
    std::size_t count = 0;
    for (const auto& write : device->writes()) count += write.label.starts_with(prefix) ? 1 : 0;
    return count;
  }

  quillmere::core::WorldContext world;
  quillmere::core::InteractionState interaction;
  quillmere::core::EntitySet visible;
  quillmere::renderer::Camera camera;
  std::vector<quillmere::core::Entity> reprepare;
};

}  // namespace kavelo::testing
