#pragma once

// A real font store whose only font, the default "roboto" (Regular only), holds the synthetic font's
// atlases, published in a world as the text-element renderer publishes its store. Every other id is drawn
// with it, as the store's fallback rule says.

#include "fonts/synthetic_font.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"

namespace kavelo::testing {

inline quillmere::plugins::text::FontLoader synthetic_store() {
  namespace pt = quillmere::plugins::text;
  pt::FontConfig config;
  config.default_font = "roboto";
  config.fonts = {pt::FontInfo{"roboto", "Roboto", pt::FontVariants{"Roboto-Regular", {}, {}, {}}, true, true}};
  pt::FontLoader store(std::move(config), std::string(pt::kFontBasePath));
  const SyntheticFont font;
  store.store_sdf_atlas("roboto", pt::FontStyle::Regular, font.sdf.at(pt::FontStyle::Regular));
  store.store_vector_atlas("roboto", pt::FontStyle::Regular, pt::VectorAtlas{});
  return store;
}

// Publishes the store and hands back the shared cell (the world keeps a copy of it).
inline quillmere::plugins::text::SharedFontLoader publish_synthetic_store(quillmere::core::WorldContext& world) {
  quillmere::plugins::text::SharedFontLoader shared;
  *shared.borrow_mut() = synthetic_store();
  world.insert_resource(shared);
  return shared;
}

}  // namespace kavelo::testing
