#pragma once

// Keeps a text box's auxiliary entities (styled runs, decorations, emoji, highlights, background,
// selection, caret) in step with its content. Per call it decides whether anything must be done, bakes a
// scaled Transform into the text, skips layouts whose inputs did not change, resolves pointer actions and
// caret moves against the cached lines without laying out, and after a full layout rebuilds the entities.

#include <cstdint>
#include <optional>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/fonts/font_source.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::renderer {
struct ViewResource;
}

namespace quillmere::plugins::text {

// Two SipHash-1-3 values (keys 0, 0) of a box's layout inputs: its blocks JSON, and its sizes, font,
// colour and layout settings. Stored on the box after every layout.
struct TextLayoutSignature {
  static constexpr std::string_view type_path = "quillmere_plugin_text::components::TextLayoutSignature";

  std::uint64_t text = 0;
  std::uint64_t inputs = 0;

  friend constexpr bool operator==(const TextLayoutSignature&, const TextLayoutSignature&) = default;
};

// A left-aligned, unrotated single-line box with cached lines hashes, instead of its width, how many glyphs
// of its first line fit the inner width, so width changes that fit the same glyphs do not count.
TextLayoutSignature text_layout_signature(const core::text::TextBoxContent& content);
// The same with the hash of the blocks JSON text already known.
TextLayoutSignature text_layout_signature(const core::text::TextBoxContent& content, std::uint64_t text_hash);

// The box has a TextBoxContent and a TextLayoutSignature, and its content's signature is the stored one.
bool text_layout_is_current(const core::WorldContext& world, core::Entity entity);

// Synchronises one box. False only while a font the box needs is not loaded yet (after requesting it):
// the caller keeps the box queued, and its old entities stay. A layout skipped because the signature
// matched counts one in `skipped_layouts` when given (the caller's pass reports the count).
bool sync_text_box(core::Entity entity, core::WorldContext& world, FontSource& fonts,
                   std::uint64_t* skipped_layouts = nullptr);

// Where an unparented box lies on the board: the centre and half size of its scaled bounds, or of 160 × 80
// about its position without usable bounds. None for a child (laid out with its parent) and for a box
// without bounds or transform: those count as visible in every view.
struct TextBoxExtent {
  core::Vec2 centre;
  core::Vec2 half;
};
std::optional<TextBoxExtent> text_box_extent(const core::WorldContext& world, core::Entity entity);

// A box shorter than this on screen is not worth laying out yet.
inline constexpr float min_visible_text_box_pixels = 10.0f;
// How far beyond the view a box still counts as in view: half the view's larger half size, at least 400.
float text_box_view_margin(const renderer::ViewResource& view);
// Whether a box of that extent is in view: tall enough on screen and within the view and its margin.
bool text_box_extent_visible(const TextBoxExtent& extent, const renderer::ViewResource& view);

// Whether to synchronise the box now rather than later: always without a view and for children; else it
// must be at least 10 pixels tall on screen and lie within the view plus a margin.
bool text_box_visible(const core::WorldContext& world, core::Entity entity, const renderer::ViewResource* view);

// The colours and thicknesses the auxiliary entities are drawn with.
inline constexpr core::text::Color selection_fill{0.26f, 0.52f, 0.96f, 0.3f};
inline constexpr core::text::Color placeholder_fill{0.75f, 0.75f, 0.75f, 0.6f};
inline constexpr core::text::Color caret_color{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr float caret_thickness = 1.3f;
inline constexpr std::string_view emoji_atlas_path = "/assets/emoji/system_emoji.atlas";

}  // namespace quillmere::plugins::text
