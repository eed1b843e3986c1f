#pragma once

// The text-box service: what every kind that carries a text box (shapes today; sticky notes, tables, mind
// maps, task cards, buttons and connector labels next) uses, through these public headers only. Include the
// ones a file needs; this overview includes nothing, so that it costs no build time.
//
// - The box itself: core::text::TextBoxContent ("quillmere/core/text/text_box_content.hpp"), a component of
//   the kind's entity, read and written through the world like any other; its "text.content" JSON factory is
//   TextBoxContentFactory ("model/text_content_factory.hpp", the record's codec in "model/text_content_codec.hpp"
//   and its key in "components.hpp"), registered by the text plug-in. Any entity with a TextBoxContent is a
//   text box: the text plug-in's world system lays it out when it changes, so a kind only keeps the content
//   and its size up to date.
// - Content: "content/plain_text.hpp" (replace a box's text by plain lines, or build a box with them).
// - Layout: "layout/text_layout.hpp" (lay out a box, its scroll, box-space points), with line breaking,
//   auto-fit, measuring and hit testing beside it in layout/.
// - Sync: "sync/text_box_sync.hpp" (lay out one box now, whether its layout is current or visible).
// - Editing: "editing/text_box_editing.hpp" (begin and end editing, keys, pointer, selection, fitting the
//   box to a rectangle, and the text-box ElementBehavior a kind may reuse).
// - Properties: "properties/text_box_properties.hpp" (the panel's view of a box) and
//   "properties/apply_text_property.hpp" (one panel change applied to a box).
// - Fonts: "fonts/font_loader.hpp" (SharedFontLoader, the world's font store that layout and sync read) and
//   "fonts/font_source.hpp" (the interface a layout reads glyph metrics through).
//
// Headers under the plug-in's src/ (its tool, the world system's renderer object, JSON helpers) are its
// own: no kind may include them.
