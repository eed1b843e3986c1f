/*
 * Turns a stack's JSON into two entities, a card and a title label parented to it, and back again.
 * Creating reads the record and copies the old title's text box first, then builds the card, then
 * the title, and writes the link between them last. Replacing takes the same path, so a rebuild
 * reuses the title entity and keeps what the JSON leaves unsaid about its text. Serializing and
 * removing both reach the title through that link, so it has to survive every rebuild.
 */
#include "model/sticker_stack_factory.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "geometry/sticker_geometry.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::Entity;
using core::json_member;
using core::text::TextBoxContent;
using nlohmann::json;

// Has static storage because kind_component_types returns a span into it, which must outlive the
// call.
constexpr std::array<std::string_view, 1> stack_kind_components{StickerStackFactory::registry_key};

constexpr float title_font_share = 0.17f;
constexpr float min_default_title_font = 16.0f;
constexpr float max_default_title_font = 30.0f;
// These limits go to the text box for its fitting. They are apart from the 16 to 30 range above,
// which holds only a computed default, so a "fontSize" from the JSON is stored unclamped.
constexpr float min_title_fit = 12.0f;
constexpr float max_title_fit = 72.0f;
constexpr std::int32_t title_local_z = 5;
constexpr core::text::Color title_text_color{0.15f, 0.16f, 0.19f, 1.0f};

// Gives failed insertions one wording, with the part's name in the middle, as in "Failed to insert
// bounds: " and the world's error.
core::ComponentResult stack_insert_failed(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// The title the stack's visual link names while it is alive, else the first title label parented to the
// stack (a link lost to an older snapshot or a remote rebuild).
std::optional<Entity> find_stack_title(const core::WorldContext& world, Entity stack) {
  // The link can outlive the label it names, so the entity is looked up in the world before it is
  // trusted; a dead one falls through to the search by parent.
  if (const auto link = world.get<StickerStackVisualLink>(stack); link && link->title_label) {
    if (world.world.contains(*link->title_label)) return *link->title_label;
  }
  std::optional<Entity> found;
  world.query<const StickerStackTitleLabel, const core::Parent>().for_each(
      [&](Entity entity, const StickerStackTitleLabel&, const core::Parent& parent) {
        // The loop visits every label, so the check on found is what keeps the first match instead
        // of the last.
        if (!found && parent.entity == stack) found = entity;
      });
  return found;
}

// Either flag alone counts as editing. title_blocks and keep_editing_state must share this test,
// because one keeps the text and the other the caret positions within it.
bool is_being_edited(const TextBoxContent& content) { return content.is_editing || content.js_editing; }

// Picks the title's text in a fixed order: the text being edited, "blocks", "text", the previous
// title, the default. The first usable key wins even when it is empty, so {"blocks": [], "text":
// "Plan"} reads the empty array and never looks at "Plan".
core::text::Blocks title_blocks(const json& component, const TextBoxContent* previous) {
  if (previous != nullptr && is_being_edited(*previous)) return previous->blocks;
  if (const json* blocks = json_member(component, "blocks"); blocks != nullptr && blocks->is_array()) {
    return core::text::blocks_from_json(*blocks);
  }
  if (const json* text = json_member(component, "text"); text != nullptr && text->is_string()) {
    return core::text::blocks_from_plain_text(text->get_ref<const std::string&>());
  }
  if (previous != nullptr) return previous->blocks;
  return default_stack_title_blocks();
}

// A number that does not fit a finite float, such as 1e39, is treated like a missing key and falls
// through to the previous size. Unlike the text, a size in the JSON is taken even while the title
// is being edited.
float title_font_size(const json& component, const TextBoxContent* previous, float width, float height) {
  if (const json* size = json_member(component, "fontSize"); size != nullptr && size->is_number()) {
    if (const auto finite = core::finite_f32_from_json(*size)) return *finite;
  }
  if (previous != nullptr) return previous->font_size;
  return default_stack_title_font_size(width, height);
}

// Someone is typing in the title: a rebuild (another user's colour change, an undo of a resize) must not
// close the editor or move the caret under their hands.
void keep_editing_state(TextBoxContent& box, const TextBoxContent& previous) {
  if (!is_being_edited(previous)) return;
  // The anchor and focus still fit the new box because title_blocks returned the previous blocks
  // unchanged under the same condition.
  box.is_editing = previous.is_editing;
  box.js_editing = previous.js_editing;
  box.anchor = previous.anchor;
  box.focus = previous.focus;
  box.typing_style = previous.typing_style;
}

// Writes the card's own components and stops at the first checked insertion that fails, leaving
// the earlier ones in place. It runs on new and existing stacks alike, so each step has to suit
// both.
core::ComponentResult build_stack_entity(core::WorldContext& world, Entity stack, const StickerStackRecord& record) {
  core::Transform transform;
  // Starting from the current transform keeps its scale through a rebuild; only the position comes
  // from the record.
  if (const auto current = world.get<core::Transform>(stack)) transform = *current;
  transform.position = {record.x, record.y};
  if (auto inserted = world.insert_component(stack, transform); !inserted) {
    return stack_insert_failed("transform", inserted.error());
  }
  // The bounds are local and centred on the transform's position: a width of 176 runs from -88 to
  // 88. So the record's x and y are the card's centre, not its corner.
  const core::BoundingBox bounds{{-record.width / 2.0f, -record.height / 2.0f},
                                 {record.width / 2.0f, record.height / 2.0f}};
  if (auto inserted = world.insert_component(stack, bounds); !inserted) return stack_insert_failed("bounds", inserted.error());
  if (auto inserted = world.insert_component(stack, core::NoRotation{}); !inserted) {
    return stack_insert_failed("NoRotation", inserted.error());
  }
  // The record carries no stacking value, so each rebuild writes 1 in the normal layer.
  if (auto inserted = world.insert_component(stack, core::ZIndex{1, core::ZIndex::normal_layer}); !inserted) {
    return stack_insert_failed("z-index", inserted.error());
  }
  if (auto inserted = world.insert_component(stack, StickerStackMarker{}); !inserted) {
    return stack_insert_failed("sticker stack marker", inserted.error());
  }
  if (auto inserted = world.insert_component(stack, StickerStack{record.color, record.width, record.height}); !inserted) {
    return stack_insert_failed("sticker stack", inserted.error());
  }
  // Every rebuild starts the stack's animation afresh, so the stack system rewrites its visual parts.
  (void)world.insert_component(stack, StickerStackAnimation{});
  // An existing link is kept because it holds the handles to the title and the other visual parts;
  // a blank one would leave remove with nothing to despawn.
  if (!world.world.has<StickerStackVisualLink>(stack)) (void)world.insert_component(stack, StickerStackVisualLink{});
  if (!world.world.has<core::ElementMarker>(stack)) (void)world.insert_component(stack, core::ElementMarker{});
  (void)world.insert_component(stack, core::EntityType{std::string(StickerStackFactory::kind_name)});
  return {};
}

// Fills in the title label, whether it is a newly reserved entity or the one being reused. The
// Parent and StickerStackTitleLabel written here are what find_stack_title searches for when the
// link is of no help.
core::ComponentResult build_title_entity(core::WorldContext& world, Entity stack, Entity title,
                                         const StickerStackRecord& record, TextBoxContent box) {
  if (auto inserted = world.insert_component(title, core::Parent{stack}); !inserted) {
    return stack_insert_failed("title parent", inserted.error());
  }
  // The same rect gives the position here and the text box size in stack_title_text_box, so both
  // calls must use the same card size.
  const StackTitleRect rect = stack_title_rect(record.width, record.height);
  if (auto inserted = world.insert_component(title, core::Transform{.position = {rect.left, rect.top}}); !inserted) {
    return stack_insert_failed("title transform", inserted.error());
  }
  // The title's origin is its top left corner, unlike the card's, which is its centre; its bounds
  // therefore start at zero.
  const core::BoundingBox bounds{{0.0f, 0.0f}, {rect.width, rect.height}};
  if (auto inserted = world.insert_component(title, bounds); !inserted) {
    return stack_insert_failed("title bounds", inserted.error());
  }
  (void)world.insert_component(title, core::LocalZ{title_local_z});
  (void)world.insert_component(title, core::NonSelectable{});
  (void)world.insert_component(title, StickerStackTitleLabel{});
  if (auto inserted = world.insert_component(title, std::move(box)); !inserted) {
    return stack_insert_failed("stack title text content", inserted.error());
  }
  // A reused title already has its links and keeps them; only a title without them gets an empty
  // set.
  if (!world.world.has<core::text::TextBoxLinks>(title)) {
    if (auto inserted = world.insert_component(title, core::text::TextBoxLinks{}); !inserted) {
      return stack_insert_failed("stack title textbox links", inserted.error());
    }
  }
  return {};
}

// Copies the whole link, changes one slot and writes it back, so the handles to the other visual
// parts are kept.
void link_title(core::WorldContext& world, Entity stack, Entity title) {
  StickerStackVisualLink link;
  if (const auto current = world.get<StickerStackVisualLink>(stack)) link = *current;
  link.title_label = title;
  (void)world.insert_component(stack, std::move(link));
}

// An empty slot is skipped. Children go before their parent, while the parent can still be used to
// find them, and the despawn result is ignored so that a part already gone does not stop the
// removal.
void despawn_visual_part(core::WorldContext& world, const std::optional<Entity>& part) {
  if (!part) return;
  core::despawn_children(world, *part);
  (void)world.despawn(*part);
}

// Lets remove run on an entity that has only some of the stack's components.
template <typename T>
void remove_if_present(core::WorldContext& world, Entity entity) {
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

}  // namespace

StickerStackRecord read_sticker_stack_record(const json& component) {
  StickerStackRecord record;
  record.x = core::json_fields::finite_f32_or(component, "x", 0.0f);
  record.y = core::json_fields::finite_f32_or(component, "y", 0.0f);
  record.width = core::json_fields::finite_f32_or(component, "width", StickerStackRecord::default_side);
  record.height = core::json_fields::finite_f32_or(component, "height", StickerStackRecord::default_side);
  // The colour is kept as the text given, without being parsed; a value that is not a string
  // leaves the default.
  if (const json* color = json_member(component, "color"); color != nullptr && color->is_string()) {
    record.color = color->get<std::string>();
  }
  return record;
}

float default_stack_title_font_size(float width, float height) {
  // A 176 by 176 card gives 29.92. A smaller side of 80 gives 13.6, raised to 16, and one of 200
  // gives 34, lowered to 30.
  return std::clamp(title_font_share * smaller_side(width, height), min_default_title_font, max_default_title_font);
}

// Builds the box from the card's size, text and font size alone. Anything to be carried over from
// an earlier title, such as the editing state, has to be added by the caller.
TextBoxContent stack_title_text_box(float width, float height, core::text::Blocks blocks, float font_size) {
  const StackTitleRect rect = stack_title_rect(width, height);
  TextBoxContent box(rect.width);
  box.height = rect.height;
  box.blocks = std::move(blocks);
  box.font_size = font_size;
  // The fitted size starts at the requested size, and the dirty flag below asks for a layout that
  // can shrink it to the band.
  box.effective_font_size = font_size;
  box.font_id = core::text::default_font_id;
  box.color = title_text_color;
  box.padding = 0.0f;
  box.min_font_size = min_title_fit;
  box.max_font_size = max_title_fit;
  box.auto_fit = core::text::AutoFit::ShrinkToFit;
  box.overflow_clip = true;
  box.single_line = true;
  box.single_line_fit = true;
  box.alignment = core::text::TextAlign::Left;
  box.vertical_align = core::text::VerticalAlign::Center;
  box.auto_fit_wrap_width.reset();
  box.layout_dirty = true;
  return box;
}

core::ComponentResult StickerStackFactory::create(core::WorldContext& world, Entity entity, const json& component) const {
  const StickerStackRecord record = read_sticker_stack_record(component);
  const std::optional<Entity> found_title = find_stack_title(world, entity);
  std::optional<TextBoxContent> previous;
  if (found_title) {
    // The old box is copied out because build_title_entity later overwrites it on the same entity;
    // kept points at this copy, not into the world.
    if (const auto content = world.get<TextBoxContent>(*found_title)) previous = *content;
  }
  const TextBoxContent* kept = previous ? &*previous : nullptr;
  TextBoxContent box = stack_title_text_box(record.width, record.height, title_blocks(component, kept),
                                            title_font_size(component, kept, record.width, record.height));
  if (kept != nullptr) keep_editing_state(box, *kept);

  if (auto built = build_stack_entity(world, entity, record); !built) return built;
  // The entity is reserved only after the card is built, so a card that fails leaves no stray
  // title.
  const Entity title = found_title ? *found_title : world.world.reserve_entity();
  if (auto built = build_title_entity(world, entity, title, record, std::move(box)); !built) return built;
  // Linking comes last, so the link never names a title whose building failed.
  link_title(world, entity, title);
  return {};
}

core::ComponentResult StickerStackFactory::remove(core::WorldContext& world, Entity entity) const {
  std::optional<StickerStackVisualLink> link;
  // A copy of the link keeps the slots readable while entities are being despawned and after the
  // link itself is taken off.
  if (const auto current = world.get<StickerStackVisualLink>(entity)) link = *current;
  if (link) {
    for (const auto& part : {link->part0, link->title_label, link->part1, link->part2, link->part3, link->part4}) {
      despawn_visual_part(world, part);
    }
  }
  remove_if_present<StickerStackMarker>(world, entity);
  remove_if_present<StickerStack>(world, entity);
  remove_if_present<StickerStackAnimation>(world, entity);
  remove_if_present<StickerStackVisualLink>(world, entity);
  remove_if_present<core::ElementMarker>(world, entity);
  remove_if_present<core::BoundingBox>(world, entity);
  remove_if_present<core::NoRotation>(world, entity);
  remove_if_present<core::ZIndex>(world, entity);
  remove_if_present<core::Transform>(world, entity);
  return {};
}

core::ComponentResult StickerStackFactory::replace(core::WorldContext& world, Entity entity, const json& component) const {
  return create(world, entity, component);
}

// Writes the keys that create reads. Width and height are the card's own, without the transform's
// scale.
std::optional<json> StickerStackFactory::serialize(const core::WorldContext& world, Entity entity) const {
  if (!world.world.has<StickerStackMarker>(entity)) return std::nullopt;
  const auto transform = world.get<core::Transform>(entity);
  const auto stack = world.get<StickerStack>(entity);
  if (!transform || !stack) return std::nullopt;
  json out = json::object();
  out["type"] = registry_key;
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  out["width"] = core::f32_to_json(stack->width);
  out["height"] = core::f32_to_json(stack->height);
  out["color"] = stack->color;
  const auto link = world.get<StickerStackVisualLink>(entity);
  // A stack without a living title is still written, only without text and font size.
  if (!link || !link->title_label || !world.world.contains(*link->title_label)) return out;
  const auto title = world.get<TextBoxContent>(*link->title_label);
  if (!title) return out;
  if (!title->blocks.empty()) {
    out["blocks"] = core::text::blocks_to_json(title->blocks);
  } else {
    // An empty title is written as "text" so that the key is present; with neither key, create on
    // a new entity would put in the default title.
    out["text"] = core::text::blocks_to_plain_text(title->blocks);
  }
  // This is the requested size, not the fitted one, so a title shrunk to a narrow card does not
  // lose its size when saved.
  out["fontSize"] = core::f32_to_json(title->font_size);
  return out;
}

std::optional<json> StickerStackFactory::snapshot(const core::WorldContext& world, Entity entity) const {
  return serialize(world, entity);
}

std::optional<std::string_view> StickerStackFactory::element_kind() const { return kind_name; }

std::optional<std::span<const std::string_view>> StickerStackFactory::kind_component_types() const {
  return std::span<const std::string_view>(stack_kind_components);
}

}  // namespace quillmere::plugins::sticker
