#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/components/sticker_reactions.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/text/text_block.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What the sticky-note plug-in keeps on the entities of notes and stacks. None of these records has a
// registry key: a note travels as one "sticker" element, a stack as one "sticker-stack" element. Entities
// named by the link records may have been despawned since; every reader checks that one is alive first.
namespace quillmere::plugins::sticker {

// The reaction list stays core's record: the application's reaction command toggles it without this
// plug-in.
using core::StickerReaction;
using core::StickerReactions;

// Makes the entity a sticky note for the plug-in, its behaviour and its renderer.
struct StickerMarker {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerMarker";
  friend constexpr bool operator==(const StickerMarker&, const StickerMarker&) = default;
};

// Who wrote the note; either text may be empty. The display name is stored trimmed.
struct StickerAuthor {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerAuthor";

  std::string author_user_id;
  std::string author_display_name;

  friend bool operator==(const StickerAuthor&, const StickerAuthor&) = default;
};

// The note's author label entity; none while no label is shown.
struct StickerAuthorLink {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerAuthorLink";

  std::optional<core::Entity> label;

  friend bool operator==(const StickerAuthorLink&, const StickerAuthorLink&) = default;
};

// Marks the text element that shows the author under its note (its parent).
struct StickerAuthorLabel {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerAuthorLabel";
  friend constexpr bool operator==(const StickerAuthorLabel&, const StickerAuthorLabel&) = default;
};

// One reaction badge of a note: the emoji it counts and the button entity that shows it.
struct ReactionBadge {
  std::string emoji;
  core::Entity entity;

  friend bool operator==(const ReactionBadge&, const ReactionBadge&) = default;
};

// Links a note to the button entities that show its reactions, with the anchor, reaction count and zoom of
// the last badge layout and the space below the text (world units) that the reaction row and the author
// label want. The codec creates it empty; the reaction system and the stack system fill it.
struct StickerReactionLink {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerReactionLink";

  std::vector<ReactionBadge> badges;  // in emoji order
  std::optional<core::Entity> add_button;
  float layout_anchor_x = 0.0f;
  float layout_anchor_y = 0.0f;
  std::uint64_t layout_reaction_count = 0;
  float reaction_reserve = 0.0f;
  float author_reserve = 0.0f;
  float layout_zoom = 0.0f;

  friend bool operator==(const StickerReactionLink&, const StickerReactionLink&) = default;
};

// Makes the entity a stack of sticky notes.
struct StickerStackMarker {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerStackMarker";
  friend constexpr bool operator==(const StickerStackMarker&, const StickerStackMarker&) = default;
};

// The stack's colour text as its element data gives it, and the size of its card in world units.
struct StickerStack {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerStack";

  std::string color;
  float width = 0.0f;
  float height = 0.0f;

  friend bool operator==(const StickerStack&, const StickerStack&) = default;
};

// The stack's hover progress (0 to 1) and the colour, progress and size its visual parts were last
// written for.
struct StickerStackAnimation {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerStackAnimation";

  std::string applied_color;
  float progress = 0.0f;
  float applied_progress = 0.0f;
  float applied_width = 0.0f;
  float applied_height = 0.0f;

  friend bool operator==(const StickerStackAnimation&, const StickerStackAnimation&) = default;
};

// The stack's child entities: its title label and its five decoration parts (part 0 is the back card).
struct StickerStackVisualLink {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerStackVisualLink";

  std::optional<core::Entity> part0;
  std::optional<core::Entity> title_label;
  std::optional<core::Entity> part1;
  std::optional<core::Entity> part2;
  std::optional<core::Entity> part3;
  std::optional<core::Entity> part4;

  friend bool operator==(const StickerStackVisualLink&, const StickerStackVisualLink&) = default;
};

// Marks a stack's title label; the label's Parent is the stack.
struct StickerStackTitleLabel {
  static constexpr std::string_view type_path = "quillmere_plugin_sticker::components::StickerStackTitleLabel";
  friend constexpr bool operator==(const StickerStackTitleLabel&, const StickerStackTitleLabel&) = default;
};

// How many reactions of a note carry one emoji. Derived, never stored in the world.
struct ReactionGroup {
  std::string emoji;
  std::uint32_t count = 0;

  friend bool operator==(const ReactionGroup&, const ReactionGroup&) = default;
};

// The distinct emoji of the reactions in order of first appearance, each with its count; emoji compare
// byte for byte.
std::vector<ReactionGroup> group_reactions_by_emoji(std::span<const StickerReaction> reactions);

// The title of a new stack: one paragraph holding one unstyled span "Sticky stack".
core::text::Blocks default_stack_title_blocks();

// The plug-in's (kind "sticker") and its renderer's ownership test: the entity has a StickerMarker or a
// StickerStackMarker.
bool sticker_plugin_owns(const core::WorldContext& world, core::Entity entity);

// StickerMarker, StickerStackMarker, StickerStack, StickerStackAnimation, StickerStackVisualLink, in this
// order: the types whose change wakes the sticky-note renderer. Built on first use, kept for the process.
std::span<const core::TypeId> watched_sticker_types();

}  // namespace quillmere::plugins::sticker
