/*
 * Creates a frame's title entity and keeps its text box matching the frame. spawn_frame_title
 * places a box built by frame_title_text_box; later changes go through refresh_frame_title_box,
 * which may replace the text, or restyle_frame_title_box, which changes only the look. The
 * highlight is applied to the text blocks rather than to the box, so it has to be painted again
 * whenever the blocks are replaced.
 */
#include "model/frame_title.hpp"

#include <string>
#include <utility>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/frame/components.hpp"
#include "quillmere/plugins/text/panel/apply_text_property.hpp"

namespace quillmere::plugins::frame {
namespace {

namespace ct = core::text;

// The title is bottom-aligned in its band so it sits just above the frame.
constexpr float title_padding = 4.0f;

// The range ends at the plain-text length of the current blocks, so the blocks must be in place
// before this runs. A transparent fill still makes the call, passing nullopt, so that a highlight
// painted earlier does not stay behind.
void paint_title_highlight(ct::TextBoxContent& content, const utils::Color& title_fill_color) {
  const std::size_t end = ct::blocks_to_plain_text(content.blocks).size();
  text::restyle_text_from_start(content.blocks, end, title_highlight(title_fill_color));
}

}  // namespace

ct::Blocks text_blocks_from_lines(std::string_view text) {
  ct::Blocks blocks;
  std::size_t start = 0;
  // The loop ends only after adding the piece that has no line feed behind it, so there is one
  // paragraph more than there are line feeds: a text ending in a line feed gets a last, empty
  // paragraph.
  while (true) {
    const std::size_t stop = text.find('\n', start);
    const std::string_view piece = text.substr(start, stop == std::string_view::npos ? text.npos : stop - start);
    blocks.emplace_back(ct::Paragraph{{ct::TextSpan::plain(std::string(piece))}});
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return blocks;
}

std::optional<utils::Color> title_highlight(const utils::Color& title_fill_color) {
  if (title_fill_color.a > 0.0f) return title_fill_color;
  return std::nullopt;
}

ct::TextBoxContent frame_title_text_box(float width, std::string_view title, const utils::Color& title_color,
                                        const utils::Color& title_fill_color) {
  ct::TextBoxContent content(width);
  content.blocks = text_blocks_from_lines(title);
  content.font_id = ct::default_font_id;
  content.font_size = title_font_size;
  content.effective_font_size = title_font_size;
  // Minimum, maximum and effective size all equal the font size, which leaves the size no range to
  // move in.
  content.min_font_size = title_font_size;
  content.max_font_size = title_font_size;
  content.padding = title_padding;
  content.height = frame_title_height;
  content.resize_mode = ct::ResizeMode::FixedFont;
  content.single_line = true;
  content.overflow_clip = true;
  content.alignment = ct::TextAlign::Left;
  content.vertical_align = ct::VerticalAlign::Bottom;
  content.color = title_color;
  paint_title_highlight(content, title_fill_color);
  content.layout_dirty = true;
  return content;
}

core::Entity spawn_frame_title(core::WorldContext& world, core::Entity frame, float width, float height,
                               std::string_view title, const utils::Color& title_color,
                               const utils::Color& title_fill_color) {
  const core::Entity entity = world.world.reserve_entity();
  ++world.change_counter;
  core::Transform transform;
  // Measured from the frame's centre, with y growing downwards: for an 800 x 600 frame the box
  // starts at (-400, -340), and its 40 units of height end at the frame's top edge, -300.
  transform.position = {-width / 2.0f, -height / 2.0f - frame_title_height};
  // The components go onto the store directly and the entity is recorded once as created whole, which
  // counts every one of its component types as changed.
  core::EntityStore& store = world.world;
  (void)store.insert(entity, transform);
  (void)store.insert(entity, core::BoundingBox{{0.0f, 0.0f}, {width, frame_title_height}});
  (void)store.insert(entity, frame_title_text_box(width, title, title_color, title_fill_color));
  (void)store.insert(entity, ct::TextBoxLinks{});
  (void)store.insert(entity, FrameTitleLink{frame});
  (void)store.insert(entity, core::FixedScreenSize{});
  (void)store.insert(entity, core::Parent{frame});
  (void)store.insert(entity, core::NoRotation{});
  (void)store.insert(entity, core::ZIndex{frame_title_z_index, core::ZIndex::normal_layer});
  world.changes.mark_created(entity);
  return entity;
}

// The existence test comes first, so the id of a title that is gone is refused before its
// components are read. The link must point back at this frame, so a title that belongs to another
// frame is refused too.
bool title_entity_is_valid(const core::WorldContext& world, core::Entity frame, core::Entity title) {
  if (!world.world.contains(title)) return false;
  const auto link = world.get<FrameTitleLink>(title);
  return link && link->frame == frame && world.world.has<ct::TextBoxContent>(title);
}

void refresh_frame_title_box(ct::TextBoxContent& content, std::string_view title, const utils::Color& title_color,
                             const utils::Color& title_fill_color) {
  // Replacing the blocks during an edit would throw away what the user is typing. Text that
  // already matches is left alone as well, since rebuilding it would reduce its spans to unstyled
  // ones. The colours below are applied in either case.
  if (!content.is_editing && !content.js_editing && ct::blocks_to_plain_text(content.blocks) != title) {
    content.blocks = text_blocks_from_lines(title);
  }
  restyle_frame_title_box(content, title_color, title_fill_color);
}

void restyle_frame_title_box(ct::TextBoxContent& content, const utils::Color& title_color,
                             const utils::Color& title_fill_color) {
  content.color = title_color;
  paint_title_highlight(content, title_fill_color);
  // The title fill shows only as the highlight behind the characters; a fill on the box would
  // colour the band beyond the text.
  content.fill_color.reset();
  content.layout_dirty = true;
}

}  // namespace quillmere::plugins::frame
