#pragma once

// Connectors with labels whose texts are laid out already: a text box with its cached lines and a
// BoundingBox of its size, as the text pass leaves them.

#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "plugins/line/line_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::line::test {

// A laid-out text box of the given width whose lines have these widths; the padding is 8.
inline core::text::TextBoxContent laid_out_text(float width, std::initializer_list<float> line_widths,
                                                float padding = 8.0f) {
  core::text::TextBoxContent content(width);
  content.padding = padding;
  core::text::CachedTextLayout layout;
  for (const float line_width : line_widths) {
    core::text::TextLine line;
    line.trimmed_width = line_width;
    line.full_width = line_width;
    layout.lines.push_back(line);
  }
  content.layout = layout;
  content.layout_dirty = false;
  return content;
}

class LabelWorld : public ConnectorWorld {
 protected:
  // A straight connector between the two points, made by the "line" codec.
  core::Entity straight(float x0, float y0, float x1, float y1) {
    return connector(nlohmann::json{{"type", "line"}, {"startX", x0}, {"startY", y0}, {"endX", x1}, {"endY", y1}});
  }

  // A text of `width` by `height` whose one line fits that width exactly, so fitting keeps it.
  core::Entity label_text(float width, float height) {
    const core::Entity text = text_entity();
    (void)world.insert_component(text, laid_out_text(width, {width - 22.0f}));
    (void)world.insert_component(text, core::BoundingBox{{-width / 2, -height / 2}, {width / 2, height / 2}});
    return text;
  }

  // The label through the "line.label" codec, which also gives the connector its 10 by 10 gap.
  void add_label(core::Entity connector, core::Entity text, float t, bool horizontal = true) {
    const auto made = codec("line.label")
                          .create(world, connector,
                                  nlohmann::json{{"type", "line.label"},
                                                 {"textEntity", text.to_bits()},
                                                 {"positionT", t},
                                                 {"horizontal", horizontal}});
    EXPECT_TRUE(made) << error_of(made);
  }

  // A labelled straight connector whose text (of the given size) already hangs on it.
  core::Entity labelled(float x0, float y0, float x1, float y1, float width, float height, float t = 0.5f) {
    const core::Entity line = straight(x0, y0, x1, y1);
    const core::Entity text = label_text(width, height);
    (void)world.insert_component(text, core::Parent{line});
    add_label(line, text, t);
    return line;
  }
};

}  // namespace quillmere::plugins::line::test
