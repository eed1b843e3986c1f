/*
 * Keeps the entities that draw a text box in step with its content. sync_text_box settles font,
 * scale and dirty flags, then chooses between nothing, a full layout and a light path that redraws
 * just caret and selection over the cached lines. In a full layout, layout_text yields products,
 * plan_rebuild turns them into plain values, and apply_rebuild spawns, reuses or despawns entities
 * and records their ids in TextBoxLinks. A signature of the layout inputs, stored after each
 * rebuild, lets a dirty box with unchanged inputs skip the layout. The extent functions at the end
 * judge from Transform and BoundingBox whether a box is near the view and large enough on screen.
 */
#include "quillmere/plugins/text/system/text_box_sync.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/svg_icon_source.hpp"
#include "quillmere/core/components/text_owner_mask.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/caret.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/text/layout/hit_test.hpp"
#include "quillmere/plugins/text/layout/text_layout.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/utils/siphash.hpp"

namespace quillmere::plugins::text {

namespace {

namespace ct = core::text;
using core::Entity;
using core::Vec2;
using core::WorldContext;

// ---- Signature ----

void write_f32(utils::SipHasher13& hasher, float value) { hasher.write_u32(std::bit_cast<std::uint32_t>(value)); }

// These words become part of the hashed settings text, so changing one makes the stored signature
// of a box that uses it stop matching.
const char* debug_name(ct::TextAlign value) {
  switch (value) {
    case ct::TextAlign::Center: return "Center";
    case ct::TextAlign::Right: return "Right";
    case ct::TextAlign::Left: break;
  }
  return "Left";
}

const char* debug_name(ct::VerticalAlign value) {
  switch (value) {
    case ct::VerticalAlign::Center: return "Center";
    case ct::VerticalAlign::Bottom: return "Bottom";
    case ct::VerticalAlign::Top: break;
  }
  return "Top";
}

const char* debug_name(bool value) { return value ? "true" : "false"; }

// The width that counts for the signature (see the header).
float signature_width(const ct::TextBoxContent& content) {
  // On a left-aligned, unrotated single line that has been laid out, the width counts just by how
  // many glyphs fit into it, so a resize that uncovers or cuts off no glyph leaves the signature
  // alone.
  const bool measured_line = content.alignment == ct::TextAlign::Left && std::fabs(content.text_rotation) <= 0.001f &&
                             content.single_line && content.layout && !content.layout->lines.empty();
  if (!measured_line) return content.width;
  const float inner = std::max(content.width - 2.0f * content.padding, 0.0f);
  const auto& glyphs = content.layout->lines.front().glyphs;
  // With glyphs ending at 40, 80 and 120 and a padding of 10, width 120 leaves 100 inside and
  // counts 2; width 110 leaves 90 and counts 2 as well, so both give the same signature.
  const auto fitting = std::count_if(glyphs.begin(), glyphs.end(),
                                     [&](const ct::TextGlyph& glyph) { return glyph.x + glyph.advance <= inner; });
  return static_cast<float>(fitting);
}

// ---- Ordering and placement ----

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  // Two 32-bit values cannot overflow a 64-bit sum, so the clamp sees the true result: 2147483647
  // plus 1 stays 2147483647 instead of overflowing a signed integer.
  const auto sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The depth that the auxiliary entities of a box are offset from. The defaults apply to a box with
// neither ZIndex nor LocalZ.
struct Ordering {
  std::int32_t z = 2;
  std::uint8_t layer = core::ZIndex::normal_layer;
  std::int32_t lz = 1;
  bool shape = false;
};

// A box without ZIndex is given one in the normal layer.
Ordering ordering_of(WorldContext& world, Entity box) {
  Ordering ordering;
  if (auto z = world.get<core::ZIndex>(box)) {
    ordering.z = z->value;
    ordering.layer = z->layer;
  } else {
    (void)world.insert_component(box, core::ZIndex{2, core::ZIndex::normal_layer});
  }
  // A LocalZ of 0 gives 1, the same as the default, so an auxiliary entity with local offset 0
  // already lies one above the box's own LocalZ.
  if (auto local = world.get<core::LocalZ>(box)) ordering.lz = saturating_add(local->value, 1);
  // Both components are required: such a box draws a filled area of its own, and background and
  // highlights then share its z instead of going below it.
  ordering.shape = world.world.has<core::Geometry>(box) && world.world.has<core::Fill>(box);
  return ordering;
}

// Makes the entity a child of the box and sets its depth relative to the box. Both offsets
// saturate, and the layer is taken over unchanged.
void tag_auxiliary(WorldContext& world, Entity entity, Entity box, const Ordering& ordering, std::int32_t local_offset,
                   std::int32_t z_offset, bool non_selectable) {
  (void)world.insert_component(entity, core::Parent{box});
  (void)world.insert_component(entity, core::LocalZ{saturating_add(ordering.lz, local_offset)});
  (void)world.insert_component(entity, core::ZIndex{saturating_add(ordering.z, z_offset), ordering.layer});
  // The marker is added here but not taken away, so a caller that reuses an entity and passes
  // false must remove an old one itself, as write_run does.
  if (non_selectable) (void)world.insert_component(entity, core::NonSelectable{});
}

// A shape rectangle centred on a point of the box.
struct RectPlan {
  Vec2 centre;
  float width = 0.0f;
  float height = 0.0f;
  ct::Color color;
  std::optional<float> corner_radius;  // a rounded rectangle
  // The turn is about the rectangle's own centre, not the box's, so centre must already be the
  // rotated point.
  float rotation = 0.0f;
};

// Geometry and bounds are laid around the entity's own origin and the Transform carries it to
// rect.centre, which is what makes the rotation turn it about its middle.
void write_rect(WorldContext& world, Entity entity, const RectPlan& rect) {
  core::Geometry geometry;
  geometry.kind = rect.corner_radius ? core::Geometry::rounded_rect : core::Geometry::rect;
  geometry.values = {rect.width, rect.height, rect.corner_radius.value_or(0.0f)};
  (void)world.insert_component(entity, geometry);
  (void)world.insert_component(entity, core::Fill::solid_color(rect.color));
  (void)world.insert_component(entity, core::Transform{rect.centre, {1.0f, 1.0f}, rect.rotation, 0.0f});
  // A 40 by 10 rectangle gets bounds from (-20, -5) to (20, 5), whatever its rotation, because the
  // Transform holds the turn.
  const Vec2 half{rect.width * 0.5f, rect.height * 0.5f};
  (void)world.insert_component(entity, core::BoundingBox{Vec2{} - half, half});
}

struct LinePlan {
  Vec2 start;
  Vec2 end;
  ct::Color color;
  float thickness = 0.0f;
  std::uint32_t pattern = core::LineGeometry::solid;
};

// The end points are already in box coordinates, so the Transform stays at its default. Minimum
// and maximum are taken per axis for the bounds, so start and end may come in either order.
void write_line(WorldContext& world, Entity entity, const LinePlan& plan) {
  core::LineGeometry line;
  line.start = plan.start;
  line.end = plan.end;
  line.color = plan.color;
  line.thickness = plan.thickness;
  line.pattern = plan.pattern;
  (void)world.insert_component(entity, line);
  (void)world.insert_component(entity, core::Transform{});
  (void)world.insert_component(
      entity, core::BoundingBox{{std::min(plan.start.x, plan.end.x), std::min(plan.start.y, plan.end.y)},
                                {std::max(plan.start.x, plan.end.x), std::max(plan.start.y, plan.end.y)}});
}

// The three parts are what write_run compares with an existing entity to decide whether it can be
// left alone.
struct RunPlan {
  ct::TextContent text;
  core::Transform transform;
  core::BoundingBox bounds;
};

struct EmojiPlan {
  core::SvgIconSource icon;
  core::Transform transform;
  core::BoundingBox bounds;
};

// The caret and selection of a box being edited, in the box's own coordinates.
struct EditingPlan {
  std::vector<RectPlan> selection;
  // Unset unless the box is being edited with js_editing off.
  std::optional<LinePlan> caret;
};

// Where the laid-out lines sit in the box: layout coordinates plus (ox, oy), y also plus dy.
struct BoxPlacement {
  float ox = 0.0f;
  float oy = 0.0f;
  float dy = 0.0f;
  float height = 0.0f;                       // H
  std::optional<float> clip_bottom;          // the clip band [0, H] of an overflow_clip box with a height
};

BoxPlacement placement_of(const ct::TextBoxContent& content, float box_height, float dy) {
  BoxPlacement placement;
  placement.ox = content.origin.x;
  placement.oy = content.origin.y;
  // Layout coordinates begin at the top left corner, so a centred box moves back by half its size:
  // origin (0, 0), width 200 and height 100 give ox -100 and oy -50.
  if (content.centered) {
    placement.ox -= content.width * 0.5f;
    placement.oy -= box_height * 0.5f;
  }
  placement.dy = dy;
  placement.height = box_height;
  // A box without a height has no band to clip against even when overflow_clip is set; the
  // vertical clip tests are then skipped.
  if (content.overflow_clip && content.height) placement.clip_bottom = box_height;
  return placement;
}

EditingPlan plan_editing(const ct::TextBoxContent& content, const std::vector<ct::TextLine>& lines,
                         const BoxPlacement& at) {
  EditingPlan plan;
  // With js_editing on, the plan stays empty, so no caret or selection entity is spawned.
  if (!content.is_editing || content.js_editing) return plan;
  for (const CaretRect& rect : selection_rects(content.anchor, content.focus, lines)) {
    // Measured from the top edge of the box, because the clip band starts at 0 there. The offset
    // oy is added only when the rectangle is placed.
    const float top = rect.y + at.dy;
    // A rectangle goes only when it lies wholly outside the band: for a band of 100, top -10 with
    // height 20 stays at full size, while top 100 goes. Written as a negation, the test also drops
    // a NaN position.
    if (at.clip_bottom && !(top + rect.height > 0.0f && top < *at.clip_bottom)) continue;
    plan.selection.push_back(RectPlan{{at.ox + rect.x + rect.width * 0.5f, at.oy + top + rect.height * 0.5f},
                                      rect.width, rect.height, selection_fill, std::nullopt, 0.0f});
  }
  // The caret stands at the focus, the end that a drag moves, and is planned even beside a
  // non-empty selection.
  const CaretRect caret = caret_rect(content.focus, lines, caret_thickness);
  const float x = at.ox + caret.x;
  const float top = at.oy + caret.y + at.dy;
  plan.caret = LinePlan{{x, top}, {x, top + caret.height}, caret_color, caret_thickness, core::LineGeometry::solid};
  return plan;
}

void despawn_all(WorldContext& world, const std::vector<Entity>& entities) {
  for (Entity entity : entities) (void)world.despawn(entity);
}

// Adds to the selection list and sets the caret without clearing what is there, so the links
// passed in must no longer hold ids of earlier editing entities.
void spawn_editing_entities(WorldContext& world, Entity box, const Ordering& ordering, const EditingPlan& plan,
                            ct::TextBoxLinks& links) {
  for (const RectPlan& rect : plan.selection) {
    const Entity entity = world.spawn();
    tag_auxiliary(world, entity, box, ordering, 3, 1, true);
    write_rect(world, entity, rect);
    links.selection_entities.push_back(entity);
  }
  if (plan.caret) {
    const Entity entity = world.spawn();
    // Caret offsets of 4 and 2 against 3 and 1 for the selection put the caret above it in both
    // orders.
    tag_auxiliary(world, entity, box, ordering, 4, 2, true);
    write_line(world, entity, *plan.caret);
    links.caret_entity = entity;
  }
}

// The old entity at `index` of a reused list while it still lives, else a new one.
Entity reuse_or_spawn(WorldContext& world, const std::vector<Entity>& old, std::size_t index) {
  // A recorded id may belong to an entity that has since been despawned elsewhere, so the list
  // alone does not prove that it can be reused.
  if (index < old.size() && world.world.contains(old[index])) return old[index];
  return world.spawn();
}

// Counterpart of reuse_or_spawn, to be called once the used slots are known: five old entities
// with three used lose those at index 3 and 4. When more are used than there were, the loop does
// nothing.
void despawn_surplus(WorldContext& world, const std::vector<Entity>& old, std::size_t used) {
  for (std::size_t i = used; i < old.size(); ++i) (void)world.despawn(old[i]);
}

template <typename T>
void remove_if_present(WorldContext& world, Entity entity) {
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

// Decides whether bars stand in for the text. The owner comes from the box's own EntityOwner, or
// from its direct parent's when the box has none; grandparents are not asked.
bool masked_for_owner(const WorldContext& world, Entity box) {
  const auto* mask = world.resource<core::TextOwnerMask>();
  if (!mask || !mask->active) return false;
  std::string owner;
  if (auto own = world.get<core::EntityOwner>(box)) {
    owner = own->user_id;
  } else if (auto parent = world.get<core::Parent>(box)) {
    if (auto parent_owner = world.get<core::EntityOwner>(parent->entity)) owner = parent_owner->user_id;
  }
  // An unknown owner leaves the text shown. A known owner with an empty local user id masks it,
  // since no match can be established.
  return !owner.empty() && (mask->local_user_id.empty() || mask->local_user_id != owner);
}

// Everything a full layout draws, placed in the box.
struct RebuildPlan {
  std::optional<RectPlan> background;
  std::vector<RectPlan> highlights;
  std::vector<RunPlan> runs;
  // Bars and runs are kept in the same entity list by apply_rebuild, so an entity can change from
  // one role to the other.
  std::vector<RectPlan> bars;  // instead of runs while masked
  std::vector<EmojiPlan> emoji;
  std::vector<LinePlan> decorations;
  EditingPlan editing;
  // Unset for a box with Geometry, whose existing bounds are then left as they are.
  std::optional<core::BoundingBox> box_bounds;
  bool masked = false;
};

// Works on values alone and does not touch the world, so the content may be read by reference
// here; entities change only afterwards, in apply_rebuild.
RebuildPlan plan_rebuild(const ct::TextBoxContent& content, const TextLayoutProducts& products, bool masked,
                         bool fixed_screen_size, bool has_geometry) {
  RebuildPlan plan;
  plan.masked = masked;
  const float H = products.box_height;
  const BoxPlacement at = placement_of(content, H, products.dy);
  const float rotation = products.rotated ? products.rotated->angle : 0.0f;
  // Takes a point in layout coordinates without dy and gives its place in the box. Callers must
  // not add dy first, or upright text would be moved twice.
  auto place = [&](Vec2 point) {
    if (products.rotated) return to_box_space(point, content, *products.rotated, H);
    return Vec2{point.x + at.ox, point.y + at.oy + at.dy};
  };
  // Unmasked text with js_editing on draws neither runs nor bars. A masked box gets its bars even
  // then.
  const bool draw_text = !masked && !content.js_editing;
  const float clip = at.clip_bottom.value_or(std::numeric_limits<float>::infinity());
  const bool clipped = at.clip_bottom.has_value();

  // A centred box of 200 by 100 with origin (10, 0) gets bounds from (-90, -50) to (110, 50); one
  // that is not centred spans (0, 0) to (200, 100).
  if (!has_geometry) {
    plan.box_bounds = content.centered
                          ? core::BoundingBox{{content.origin.x - content.width * 0.5f, content.origin.y - H * 0.5f},
                                              {content.origin.x + content.width * 0.5f, content.origin.y + H * 0.5f}}
                          : core::BoundingBox{{0.0f, 0.0f}, {content.width, H}};
  }
  if (content.fill_color) {
    // The fill covers the whole box and leaves out dy, so vertical alignment and scrolling move
    // the text over a background that stays put.
    plan.background = RectPlan{{at.ox + content.width * 0.5f, at.oy + H * 0.5f}, content.width, H,
                               *content.fill_color, std::nullopt, 0.0f};
  }
  if (draw_text) {
    for (const TextHighlight& highlight : products.highlights) {
      // Serves the clip test alone; place gets the layout position and adds the offset itself.
      const float top = highlight.y + at.dy;
      if (clipped && (top + highlight.height <= 0.0f || top >= clip)) continue;
      plan.highlights.push_back(RectPlan{place({highlight.x + highlight.width * 0.5f, highlight.y + highlight.height * 0.5f}),
                                         highlight.width, highlight.height, highlight.color, std::nullopt, rotation});
    }
    for (const TextRun& run : products.runs) {
      const float baseline = run.baseline_y + at.dy;
      // A run is judged by its baseline, not its height: in a band of 100 a baseline at 100 stays
      // and one at 101 goes. A run that is kept is not cut at the edge.
      if (run.text.empty() || (clipped && (baseline <= 0.0f || baseline > clip))) continue;
      // On a clipped single line, a run that starts at or past the width is left out, while one
      // that starts inside is kept whole even if it ends outside.
      if (content.overflow_clip && content.single_line && !(run.x < content.width)) continue;
      RunPlan drawn;
      drawn.text = ct::TextContent(run.text, run.font_size);
      drawn.text.font_id = run.font_id;
      drawn.text.color = {run.color.r, run.color.g, run.color.b, run.color.a};
      // A run may come without a style pointer and then counts as neither bold nor italic.
      drawn.text.bold = run.style && run.style->bold;
      drawn.text.italic = run.style && run.style->italic;
      // Only the part beyond a line height of 1 is extra: 1.2 at font size 20 gives 4.
      drawn.text.extra_line_spacing = (content.line_height - 1.0f) * run.font_size;
      // Stays false even for a fixed box; write_run marks such a run with a FixedScreenSize
      // component instead.
      drawn.text.fixed_screen_size = false;
      drawn.transform = core::Transform{place({run.x, run.baseline_y}), {1.0f, 1.0f}, rotation, 0.0f};
      drawn.bounds = core::BoundingBox{{0.0f, 0.0f}, {run.width, run.font_size}};
      (void)fixed_screen_size;
      plan.runs.push_back(std::move(drawn));
    }
    for (const TextEmoji& emoji : products.emoji) {
      const float centre_y = emoji.center_y + at.dy;
      // The two edges are treated differently. An emoji goes once its centre reaches the top edge,
      // but at the bottom only when the centre is a full size below: with a band of 100 and size
      // 20, a centre at 119 stays and one at 120 goes.
      if (clipped && !(centre_y > 0.0f && centre_y - emoji.size < clip)) continue;
      EmojiPlan drawn;
      drawn.icon.icon = emoji.glyph_name;
      drawn.icon.atlas = std::string(emoji_atlas_path);
      drawn.icon.width = drawn.icon.height = emoji.size;
      drawn.icon.opacity = 1.0f;
      drawn.transform = core::Transform{place({emoji.center_x, emoji.center_y}), {1.0f, 1.0f}, rotation, 0.0f};
      drawn.bounds = core::BoundingBox{{-emoji.size * 0.5f, -emoji.size * 0.5f}, {emoji.size * 0.5f, emoji.size * 0.5f}};
      plan.emoji.push_back(std::move(drawn));
    }
    for (const TextDecoration& decoration : products.decorations) {
      const float y = decoration.y + at.dy;
      // A line lying exactly on the bottom edge is dropped, whereas a run whose baseline is there
      // is kept.
      if (clipped && (y <= 0.0f || y >= clip)) continue;
      // A LinePlan has no rotation, so both ends are placed separately and the line follows
      // rotated text through its end points.
      plan.decorations.push_back(LinePlan{place({decoration.x0, decoration.y}), place({decoration.x1, decoration.y}),
                                          decoration.color, decoration.thickness,
                                          static_cast<std::uint32_t>(decoration.pattern)});
    }
  } else if (masked && content.layout) {
    // Width 200 with padding 10 gives 180 plus 10, so bars end at 190 at the latest. The inner
    // width is kept at 1 or more for boxes narrower than their padding.
    const float inner_right = std::max(content.width - 2.0f * content.padding, 1.0f) + content.padding;
    // Without a height the limit is so large that no bar fails it.
    const float bottom_limit = content.height.value_or(std::numeric_limits<float>::max()) - content.padding -
                               content.reserved_bottom;
    for (const ct::TextLine& line : content.layout->lines) {
      // Empty lines and lines of nothing but trimmed space get no bar.
      if (line.trimmed_width < 1.0f) continue;
      const float advance = line.ascent_part + line.descent_part;
      // The inner maximum keeps a bar at least 1 wide when its line starts beyond the right limit.
      const float width = std::min(line.trimmed_width, std::max(inner_right - line.x, 1.0f));
      // A bar fills the middle 60 percent of its line: ascent 16 and descent 4 make 20, so the bar
      // is 12 high with 4 free above and below it.
      const float height = 0.6f * advance;
      const float top = line.baseline - line.ascent_part + 0.2f * advance + at.dy;
      // Stricter than the tests for text: a bar that crosses the top padding or the reserved
      // bottom even slightly is left out whole.
      if (top < content.padding || top + height > bottom_limit) continue;
      // The corner radius is 0.45 of the height, 5.4 for a bar 12 high, which falls just short of
      // fully round ends.
      plan.bars.push_back(RectPlan{{at.ox + line.x + width * 0.5f, at.oy + top + height * 0.5f}, width, height,
                                   placeholder_fill, 0.45f * height, 0.0f});
    }
  }
  if (content.layout) plan.editing = plan_editing(content, content.layout->lines, at);
  return plan;
}

// Writes a run entity unless it already shows exactly this run.
void write_run(WorldContext& world, Entity entity, Entity box, const Ordering& ordering, RunPlan run,
               bool fixed_screen_size) {
  run.text.fixed_screen_size = false;
  // An entity with Geometry last served as a bar and must be rewritten. The lambda also closes its
  // component handles before anything below changes the entity.
  const bool unchanged = !world.world.has<core::Geometry>(entity) && [&] {
    auto text = world.get<ct::TextContent>(entity);
    auto transform = world.get<core::Transform>(entity);
    auto bounds = world.get<core::BoundingBox>(entity);
    return text && *text == run.text && transform && *transform == run.transform && bounds && *bounds == run.bounds;
  }();
  if (unchanged) return;
  // Left over from a bar, Geometry and Fill would keep drawing the rectangle and NonSelectable
  // would keep the run from being selected.
  remove_if_present<core::Geometry>(world, entity);
  remove_if_present<core::Fill>(world, entity);
  remove_if_present<core::NonSelectable>(world, entity);
  tag_auxiliary(world, entity, box, ordering, 1, 1, false);
  (void)world.insert_component(entity, std::move(run.text));
  (void)world.insert_component(entity, run.transform);
  (void)world.insert_component(entity, run.bounds);
  if (fixed_screen_size) {
    (void)world.insert_component(entity, core::FixedScreenSize{});
  } else {
    remove_if_present<core::FixedScreenSize>(world, entity);
  }
}

// The blocks whose JSON text a box's stored signature hashed, kept beside it so that checking an unchanged
// box compares the blocks instead of serialising them again: for a long text the serialisation costs as
// much as a tenth of a layout, the comparison a few microseconds.
struct SignedTextBlocks {
  static constexpr std::string_view type_path = "quillmere_plugin_text::components::SignedTextBlocks";

  ct::Blocks blocks;
  // The hash of exactly these blocks. Both must be written together, because current_signature
  // takes this value on trust whenever the blocks compare equal.
  std::uint64_t text = 0;
};

std::uint64_t blocks_text_hash(const ct::Blocks& blocks) {
  utils::SipHasher13 text_hasher;
  text_hasher.write_str(ct::blocks_to_json(blocks).dump());
  return text_hasher.finish();
}

// The signature of a box's content, reusing the text hash of the last stored signature while the blocks
// are the ones it hashed.
TextLayoutSignature current_signature(const WorldContext& world, Entity box, const ct::TextBoxContent& content) {
  const auto signed_blocks = world.get<SignedTextBlocks>(box);
  if (signed_blocks && signed_blocks->blocks == content.blocks) {
    return text_layout_signature(content, signed_blocks->text);
  }
  return text_layout_signature(content);
}

// Must run after the new layout is in the content, as the width of a measured single line is
// counted on the cached glyphs. The inserted hash and blocks are the ones the next check compares.
void store_signature(WorldContext& world, Entity box) {
  auto content = ct::text_box_content(world, box);
  if (!content) return;
  const auto signature = text_layout_signature(*content);
  (void)world.insert_component(box, signature);
  (void)world.insert_component(box, SignedTextBlocks{content->blocks, signature.text});
}

// Decorations, selection and caret are despawned and made anew, while background, highlights, runs
// and emoji are reused by position in their lists. Old links are copied first, since they are
// needed until the surplus is gone.
void apply_rebuild(WorldContext& world, Entity box, RebuildPlan plan, bool fixed_screen_size,
                   bool caret_style_changed) {
  ct::TextBoxLinks old;
  if (auto links = ct::text_box_links(world, box)) old = *links;
  despawn_all(world, old.decoration_entities);
  despawn_all(world, old.selection_entities);
  if (old.caret_entity) (void)world.despawn(*old.caret_entity);

  if (plan.box_bounds) {
    auto bounds = world.get<core::BoundingBox>(box);
    const bool same = bounds && *bounds == *plan.box_bounds;
    // Closes the read handle before the insert replaces the same component. Equal bounds are not
    // written again.
    bounds.reset();
    if (!same) (void)world.insert_component(box, *plan.box_bounds);
  }
  const Ordering ordering = ordering_of(world, box);
  ct::TextBoxLinks links;

  if (plan.background) {
    const Entity entity = old.background_entity && world.world.contains(*old.background_entity)
                              ? *old.background_entity
                              : world.spawn();
    // For a plain box the z offsets run -2 for the background, -1 for highlights, 0 for the box
    // and 1 for text, which fixes their stacking. For a shape, background and highlights stay at
    // 0.
    tag_auxiliary(world, entity, box, ordering, 0, ordering.shape ? 0 : -2, true);
    write_rect(world, entity, *plan.background);
    links.background_entity = entity;
  } else if (old.background_entity) {
    (void)world.despawn(*old.background_entity);
  }

  for (std::size_t i = 0; i < plan.highlights.size(); ++i) {
    const Entity entity = reuse_or_spawn(world, old.highlight_entities, i);
    tag_auxiliary(world, entity, box, ordering, 0, ordering.shape ? 0 : -1, true);
    write_rect(world, entity, plan.highlights[i]);
    links.highlight_entities.push_back(entity);
  }
  despawn_surplus(world, old.highlight_entities, plan.highlights.size());

  for (std::size_t i = 0; i < plan.runs.size(); ++i) {
    const Entity entity = reuse_or_spawn(world, old.run_entities, i);
    write_run(world, entity, box, ordering, std::move(plan.runs[i]), fixed_screen_size);
    links.run_entities.push_back(entity);
  }
  for (std::size_t i = 0; i < plan.bars.size(); ++i) {
    // Bars take the slots after the runs. The plan fills just one of the two lists, so in practice
    // a bar takes over the entity of an earlier run or bar at the same index.
    const Entity entity = reuse_or_spawn(world, old.run_entities, plan.runs.size() + i);
    // Without this a reused run would still carry its text and show it together with the bar that
    // replaces it.
    remove_if_present<ct::TextContent>(world, entity);
    tag_auxiliary(world, entity, box, ordering, 1, 1, true);
    write_rect(world, entity, plan.bars[i]);
    links.run_entities.push_back(entity);
  }
  despawn_surplus(world, old.run_entities, plan.runs.size() + plan.bars.size());

  for (std::size_t i = 0; i < plan.emoji.size(); ++i) {
    const Entity entity = reuse_or_spawn(world, old.emoji_entities, i);
    tag_auxiliary(world, entity, box, ordering, 1, 1, true);
    (void)world.insert_component(entity, std::move(plan.emoji[i].icon));
    (void)world.insert_component(entity, plan.emoji[i].transform);
    (void)world.insert_component(entity, plan.emoji[i].bounds);
    links.emoji_entities.push_back(entity);
  }
  despawn_surplus(world, old.emoji_entities, plan.emoji.size());

  // Not matched with old entities, as those were despawned at the start.
  for (const LinePlan& decoration : plan.decorations) {
    const Entity entity = world.spawn();
    tag_auxiliary(world, entity, box, ordering, 2, 0, true);
    write_line(world, entity, decoration);
    links.decoration_entities.push_back(entity);
  }
  spawn_editing_entities(world, box, ordering, plan.editing, links);

  // When every entity was reused and none added or dropped, the ids are equal and the component is
  // not written.
  if (links != old) (void)ct::insert_text_box_links(world, box, std::move(links));
  // The panel properties list the content's highlights as bgRects while editing, so a masked box
  // must not keep any.
  if (plan.masked) {
    auto content = ct::text_box_content_mut(world, box);
    if (content && !content->highlights.empty()) content->highlights.clear();
  }
  if (caret_style_changed) (void)world.insert_component(box, core::InteractiveChanged{});
  // Kept last so that the signature describes the content as this rebuild leaves it.
  store_signature(world, box);
}

// Returns false when layout_text does, before any drawn entity is changed here. A box without
// content counts as done.
bool full_layout(Entity box, WorldContext& world, FontSource& fonts) {
  std::optional<ct::TextBoxContent> copy;
  // A copy is handed to the layout so that no handle into the world stays open while layout_text
  // works on that world.
  if (auto content = ct::text_box_content(world, box)) copy = *content;
  if (!copy) return true;
  TextLayoutProducts products;
  if (!layout_text(box, world, fonts, std::move(*copy), &products)) return false;
  const bool masked = masked_for_owner(world, box);
  const bool fixed = world.world.has<core::FixedScreenSize>(box);
  const bool has_geometry = world.world.has<core::Geometry>(box);
  RebuildPlan plan;
  {
    // Read again because the copy was moved away. The handle ends with the block, before
    // apply_rebuild changes components.
    auto content = ct::text_box_content(world, box);
    plan = plan_rebuild(*content, products, masked, fixed, has_geometry);
  }
  apply_rebuild(world, box, std::move(plan), fixed, products.caret_style_changed);
  return true;
}

// NeedsLayout is returned before anything has been altered, so the caller can go straight on to a
// full layout.
enum class LightOutcome { Done, NeedsLayout };

// Pointer actions and caret moves against the cached lines; only caret and selection are rebuilt.
LightOutcome light_path(Entity box, WorldContext& world) {
  std::optional<Vec2> bounds_min;
  if (auto bounds = world.get<core::BoundingBox>(box)) bounds_min = bounds->min;
  EditingPlan plan;
  bool caret_style_changed = false;
  {
    auto content = ct::text_box_content_mut(world, box);
    if (!content) return LightOutcome::Done;
    if (!content->layout) return LightOutcome::NeedsLayout;
    const ct::CachedTextLayout& layout = *content->layout;
    const float H = content->height.value_or(layout.content_height);
    const BoxPlacement origin = placement_of(*content, H, 0.0f);
    // Pointer positions are measured from the minimum of the bounds, the lines from the layout
    // origin. With bounds starting at -60 and the layout at -50 the shift is -10, so a point at x
    // 25 is tested at 15.
    const Vec2 shift = bounds_min ? *bounds_min - Vec2{origin.ox, origin.oy} : Vec2{};
    const float inner_height = H - 2.0f * content->padding - content->reserved_bottom;
    const float text_height = layout.content_height - 2.0f * content->padding;
    const float alignment = text_alignment_offset(content->vertical_align, inner_height, text_height);
    const bool follows_caret = content->overflow_clip && content->is_editing && content->height;
    // Only a clipped box that is being edited and has a height scrolls to its caret; otherwise the
    // target is 0.
    const float scroll = follows_caret ? text_box_scroll(*content, layout.lines, inner_height, text_height) : 0.0f;
    const float old_scroll = content->scroll_y;
    if (content->overflow_clip) content->scroll_y = scroll;
    // A scroll moves the text too, which this path does not redraw. The box is marked for a full
    // layout on the next sync, and pending clicks, drags and moves are left in place.
    if (std::fabs(scroll - old_scroll) > 0.01f) {
      content->layout_dirty = true;
      content->selection_dirty = false;
      // Closes the mutable handle before the world is told of the change; further down, the end of
      // the block does the same.
      content.reset();
      ct::mark_text_box_content_changed(world, box);
      return LightOutcome::Done;
    }
    const float dy = alignment - scroll;
    // The lines stay in layout coordinates: a point moved up by dy hits what the shifted lines would.
    auto at = [&](const ct::TextPoint& point) { return Vec2{point.x + shift.x, point.y + shift.y - dy}; };
    const auto& lines = layout.lines;
    // A word selection takes precedence over a plain click, and both are cleared whichever was
    // used.
    if (content->pending_word_select) {
      const Vec2 point = at(*content->pending_word_select);
      const ct::Selection word =
          select_word_at_point(lines, ct::blocks_to_plain_text(content->blocks), point.x, point.y);
      content->anchor = word.anchor;
      content->focus = word.focus;
    } else if (content->pending_click) {
      const Vec2 point = at(*content->pending_click);
      content->anchor = content->focus = caret_index_at_point(lines, point.x, point.y);
    }
    content->pending_word_select.reset();
    content->pending_click.reset();
    // Comes after the click so that a drag has the last word. Both ends are looked up afresh; the
    // drag anchor stays for the next step and only the moving point is used up.
    if (content->drag_anchor && content->pending_drag) {
      const Vec2 from = at(*content->drag_anchor);
      const Vec2 to = at(*content->pending_drag);
      content->anchor = caret_index_at_point(lines, from.x, from.y);
      content->focus = caret_index_at_point(lines, to.x, to.y);
      content->pending_drag.reset();
    }
    // Taking and clearing in one step keeps a move from being repeated on the next sync. It starts
    // from the anchor and focus that a click or drag has just set.
    if (auto move = std::exchange(content->pending_vertical_move, std::nullopt)) {
      const bool extend = std::exchange(content->vertical_move_extends, false);
      const ct::Selection current{content->anchor, content->focus};
      const ct::Selection moved =
          *move < 0 ? ct::move_caret_line_up(current, lines, extend)
                    : ct::move_caret_line_down(current, lines, ct::blocks_to_plain_text(content->blocks).size(),
                                               extend);
      content->anchor = moved.anchor;
      content->focus = moved.focus;
    }
    // The placement above used a dy of 0 because it was needed before scroll and alignment were
    // known; this one carries the final offset.
    plan = plan_editing(*content, lines, placement_of(*content, H, dy));
    caret_style_changed = update_caret_style(*content);
    content->selection_dirty = false;
  }
  ct::mark_text_box_content_changed(world, box);

  ct::TextBoxLinks links;
  // Starts from the existing links so that the ids of runs, highlights and the rest survive; only
  // those of selection and caret are replaced.
  if (auto old = ct::text_box_links(world, box)) links = *old;
  despawn_all(world, links.selection_entities);
  if (links.caret_entity) (void)world.despawn(*links.caret_entity);
  links.selection_entities.clear();
  links.caret_entity.reset();
  spawn_editing_entities(world, box, ordering_of(world, box), plan, links);
  (void)ct::insert_text_box_links(world, box, std::move(links));
  if (caret_style_changed) (void)world.insert_component(box, core::InteractiveChanged{});
  return LightOutcome::Done;
}

// Chosen while the content handle is open and acted on after it has closed, because full_layout
// and light_path open handles of their own.
enum class SyncPath { Nothing, FontMissing, Layout, Light };

}  // namespace

TextLayoutSignature text_layout_signature(const ct::TextBoxContent& content) {
  return text_layout_signature(content, blocks_text_hash(content.blocks));
}

// The text hash is kept apart from the hash of the other inputs, so it can be reused while a
// setting changes.
TextLayoutSignature text_layout_signature(const ct::TextBoxContent& content, std::uint64_t text_hash) {
  TextLayoutSignature signature;
  signature.text = text_hash;

  utils::SipHasher13 hasher;
  for (float value : {signature_width(content), content.padding, content.reserved_bottom, content.font_size,
                      content.line_height, content.min_font_size, content.max_font_size, content.text_rotation,
                      content.origin.x, content.origin.y, content.scroll_y}) {
    // Hashed bit by bit, so the order of the list matters and even the smallest change in a value
    // counts.
    write_f32(hasher, value);
  }
  // The flag sets a missing height apart from a given one, whatever its value.
  hasher.write_u64(content.height ? 1 : 0);
  if (content.height) write_f32(hasher, *content.height);
  hasher.write_str(content.font_id);
  for (float channel : {content.color.r, content.color.g, content.color.b, content.color.a}) write_f32(hasher, channel);
  const std::string fill =
      content.fill_color ? fmt::format("Some({}, {}, {}, {})", content.fill_color->r, content.fill_color->g,
                                       content.fill_color->b, content.fill_color->a)
                         : std::string("None");
  // A further setting that affects the layout has to be added to the signature, or a change to it
  // would look like unchanged input and the layout would be skipped.
  const std::string settings = fmt::format(
      "{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", debug_name(content.alignment), debug_name(content.vertical_align),
      content.auto_fit == ct::AutoFit::ShrinkToFit ? "ShrinkToFit" : "None",
      content.resize_mode == ct::ResizeMode::FixedFont ? "FixedFont" : "ScaleFont", fill,
      debug_name(content.sticky_fit), debug_name(content.single_line), debug_name(content.single_line_fit),
      debug_name(content.overflow_clip), debug_name(content.centered), debug_name(content.fixed_screen_size));
  hasher.write_str(settings);
  signature.inputs = hasher.finish();
  return signature;
}

// A box without content or without a stored signature counts as not current, which covers one that
// has not been laid out yet.
bool text_layout_is_current(const WorldContext& world, Entity entity) {
  auto content = ct::text_box_content(world, entity);
  auto stored = world.get<TextLayoutSignature>(entity);
  return content && stored && current_signature(world, entity, *content) == *stored;
}

// Returns false while a pending font is not ready or the layout fails, and true when nothing is
// left to do, also for an entity without text content. The skip counter may be null.
bool sync_text_box(Entity entity, WorldContext& world, FontSource& fonts, std::uint64_t* skipped_layouts) {
  const bool fixed = world.world.has<core::FixedScreenSize>(entity);
  // A shape's label shares the shape's Transform: its scale is the shape's resize, which the shape's own
  // geometry is drawn with. Folding it into the label would reset the shape to its unscaled size.
  const bool skip_bake = world.world.has<core::SkipTextScaleBake>(entity) || world.world.has<core::Geometry>(entity);
  Vec2 scale{1.0f, 1.0f};
  if (auto transform = world.get<core::Transform>(entity)) scale = transform->scale;
  // Deviations up to 0.001 are taken as float noise; folding them in would cause a layout for no
  // visible gain.
  const bool bake = !fixed && !skip_bake && (std::fabs(scale.x - 1.0f) > 0.001f || std::fabs(scale.y - 1.0f) > 0.001f);

  SyncPath path = SyncPath::Nothing;
  bool changed = false;
  {
    auto content = ct::text_box_content_mut(world, entity);
    if (!content) return true;
    // Copies the component's presence into the content, because the signature reads it there.
    if (content->fixed_screen_size != fixed) {
      content->fixed_screen_size = fixed;
      changed = true;
    }
    if (content->pending_font_id) {
      // The request is repeated on each sync until the font is ready. Until then pending_font_id
      // is kept and font_id still names the font in use.
      if (!fonts.font_ready(*content->pending_font_id)) {
        fonts.request_font(*content->pending_font_id);
        path = SyncPath::FontMissing;
      } else {
        content->font_id = *std::exchange(content->pending_font_id, std::nullopt);
        content->layout_dirty = true;
        changed = true;
      }
    }
    const bool needs_work = content->layout_dirty || content->selection_dirty || content->pending_click ||
                            content->pending_vertical_move || content->pending_drag;
    if (path == SyncPath::FontMissing) {
      // nothing more until the font is in
    } else if (bake) {
      if (content->resize_mode == ct::ResizeMode::ScaleFont) {
        // Text cannot take two scales, so it gets their mean: a scale of (2, 1) makes the font 1.5
        // times as large while the width doubles and the height stays. With FixedFont only the box
        // changes.
        const float s = (scale.x + scale.y) * 0.5f;
        content->font_size *= s;
        content->effective_font_size *= s;
      }
      content->width *= scale.x;
      if (content->height) *content->height *= scale.y;
      content->layout_dirty = true;
      changed = true;
      path = SyncPath::Layout;
    } else if (!needs_work) {
      path = SyncPath::Nothing;
    } else if (content->layout_dirty) {
      auto links = ct::text_box_links(world, entity);
      auto stored = world.get<TextLayoutSignature>(entity);
      // A box without run entities is laid out even if its signature matches, since there is
      // nothing drawn to keep. Boxes being edited are laid out too, because caret and selection
      // are not part of the signature.
      const bool unchanged = links && !links->run_entities.empty() && !content->is_editing && !content->js_editing &&
                             !content->selection_dirty && stored && *stored == current_signature(world, entity, *content);
      if (unchanged) {
        content->layout_dirty = false;
        changed = true;
        path = SyncPath::Nothing;
        if (skipped_layouts) ++*skipped_layouts;
      } else {
        path = SyncPath::Layout;
      }
    } else {
      // The layout itself is not dirty here, so the cached lines still hold and just caret and
      // selection need work.
      path = SyncPath::Light;
    }
  }
  if (changed) ct::mark_text_box_content_changed(world, entity);
  if (bake) {
    core::Transform transform;
    if (auto current = world.get<core::Transform>(entity)) transform = *current;
    transform.scale = {1.0f, 1.0f};
    (void)world.insert_component(entity, transform);
  }
  switch (path) {
    case SyncPath::FontMissing: return false;
    case SyncPath::Nothing: return true;
    case SyncPath::Layout: return full_layout(entity, world, fonts);
    case SyncPath::Light:
      // Without cached lines there is nothing to hit-test, so the full layout takes over.
      if (light_path(entity, world) == LightOutcome::NeedsLayout) return full_layout(entity, world, fonts);
      return true;
  }
  return true;
}

// Gives no extent for a child entity, or when neither usable bounds nor a Transform tell where the
// box is.
std::optional<TextBoxExtent> text_box_extent(const WorldContext& world, Entity entity) {
  if (world.world.has<core::Parent>(entity)) return std::nullopt;
  auto transform = world.get<core::Transform>(entity);
  auto bounds = world.get<core::BoundingBox>(entity);
  TextBoxExtent extent;
  const Vec2 position = transform ? transform->position : Vec2{};
  // The half size takes the scale without its sign, the centre with it: bounds from 0 to 100 at
  // position 0 and scale -2 give half 100 and centre -100.
  const Vec2 scale = transform ? Vec2{std::fabs(transform->scale.x), std::fabs(transform->scale.y)} : Vec2{1, 1};
  bool from_bounds = false;
  if (bounds) {
    // The bounds are the box's own; the Transform places them on the board.
    extent.half = Vec2{(bounds->max.x - bounds->min.x) * 0.5f * scale.x, (bounds->max.y - bounds->min.y) * 0.5f * scale.y};
    // Infinite or NaN bounds and bounds empty in both directions do not count; a box that is flat
    // in one direction does.
    from_bounds = std::isfinite(extent.half.x) && std::isfinite(extent.half.y) &&
                  !(extent.half.x <= 0.0f && extent.half.y <= 0.0f);
    if (from_bounds) {
      extent.centre = Vec2{position.x + (bounds->min.x + bounds->max.x) * 0.5f * (transform ? transform->scale.x : 1.0f),
                           position.y + (bounds->min.y + bounds->max.y) * 0.5f * (transform ? transform->scale.y : 1.0f)};
    }
  }
  if (!from_bounds) {
    if (!transform) return std::nullopt;
    extent.centre = position;
    // A fixed size of 160 by 80 around the position stands in until there are usable bounds.
    extent.half = Vec2{80.0f, 40.0f};
  }
  return extent;
}

// Half the larger half-extent, but at least 400: a view of half size 960 by 540 gets 480, one of
// 600 by 400 would get 300 and is raised to 400.
float text_box_view_margin(const renderer::ViewResource& view) {
  return std::max(std::max(view.half_width, view.half_height) * 0.5f, 400.0f);
}

bool text_box_extent_visible(const TextBoxExtent& extent, const renderer::ViewResource& view) {
  // The full height in screen pixels: a half height of 40 at zoom 0.1 makes 8. Smaller than the
  // limit, a box is hidden even in the middle of the view.
  if (2.0f * extent.half.y * view.zoom < min_visible_text_box_pixels) return false;
  const float margin = text_box_view_margin(view);
  // The view grows by the margin and the box's half size on each axis, which reduces the overlap
  // test to one on the centre; a box that just touches the edge is visible.
  return std::fabs(extent.centre.x - view.x) <= view.half_width + margin + extent.half.x &&
         std::fabs(extent.centre.y - view.y) <= view.half_height + margin + extent.half.y;
}

bool text_box_visible(const WorldContext& world, Entity entity, const renderer::ViewResource* view) {
  if (view == nullptr) return true;
  const auto extent = text_box_extent(world, entity);
  // An unknown extent counts as visible, so a box is held back only when it is known to be too far
  // away or too small.
  return !extent || text_box_extent_visible(*extent, *view);
}

}  // namespace quillmere::plugins::text
