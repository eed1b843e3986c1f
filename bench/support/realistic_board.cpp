/*
 * Builds a pseudo-random board as snapshot JSON, together with the counts of what went in and the
 * extent of the grid it lies on. One generator, seeded once, is passed through the helpers while
 * the main loop walks the grid cell by cell, rolls what a cell holds and appends entities until
 * the requested count is reached. Free shapes are remembered in a short list from which later
 * connectors take their ends. Since each draw moves the shared generator, adding, dropping or
 * reordering one changes what is generated after it for the same seed.
 */
#include "realistic_board.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavelo::bench {

namespace {

using nlohmann::json;

// The generation, 1, sits above the low 32 bits and the index in them: index 1 gives 4294967297.
// An index of 2^32 or more would carry into the generation.
constexpr std::uint64_t wire_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

// A small generator of our own (splitmix64): the standard distributions differ between library builds,
// so the board is drawn from plain integers to come out the same everywhere.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed ^ 0x9e3779b97f4a7c15ULL) {}

  // The state moves by a fixed odd step and only the copy `z` is mixed, so the state does not
  // repeat before 2^64 calls. Unsigned arithmetic wraps by definition, which keeps the result
  // equal across compilers.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // [0, n)
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // [0, 1)
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Rounding `unit()` to float can give exactly 1, so `high` itself is a possible result.
  float between(float low, float high) { return low + static_cast<float>(unit()) * (high - low); }
  bool chance(double p) { return unit() < p; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// The declared size must match the list: with fewer entries the remaining slots would be empty
// strings and still be picked. The text must stay valid UTF-8, because `dump()` throws on
// malformed sequences.
constexpr std::array<std::string_view, 48> words = {
    "план",    "задача",  "идея",     "релиз",    "клиент",  "команда", "сроки",    "бюджет",
    "риск",    "отчёт",   "дизайн",   "макет",    "тесты",   "сервер",  "данные",   "вопрос",
    "ответ",   "цель",    "метрика",  "спринт",   "ревью",   "демо",    "заметка",  "итог",
    "roadmap", "backlog", "feature",  "customer", "release", "design",  "research", "launch",
    "API",     "mobile",  "onboard",  "pricing",  "support", "retro",   "Q3",       "KPI",
    "v2.1",    "MVP",     "security", "login",    "payment", "search",  "profile",  "export"};

constexpr std::array<std::string_view, 10> fills = {"#E3F2FD", "#FFF3E0", "#F1F8E9", "#F3E5F5", "#FFEBEE",
                                                     "#E0F7FA", "#FFFDE7", "#ECEFF1", "#FFFFFF", "#42A5F5"};
constexpr std::array<std::string_view, 6> strokes = {"#1565C0", "#E65100", "#2E7D32", "#6A1B9A", "#37474F", "#C62828"};
constexpr std::array<std::string_view, 6> sticker_colors = {"#FFF7AE", "#B8E1FF", "#FFC9DE", "#C8F7C5", "#FFD8A8",
                                                             "#E5DBFF"};
// Repeats act as weights: rect and roundedRect hold two of the nine slots each, so each has a
// chance of 2 in 9 and the other kinds 1 in 9.
constexpr std::array<std::string_view, 9> shape_kinds = {"rect",    "rect",    "roundedRect", "roundedRect", "ellipse",
                                                          "diamond", "triangle", "db",          "cloud"};

// A phrase of `low`..`high` words; long enough texts break into lines the way notes do.
std::string phrase(Draw& draw, std::size_t low, std::size_t high) {
  // Both bounds are included, and `high` must not be below `low`, or the unsigned difference
  // wraps. For 3..16, `below(14)` adds 0 to 13.
  const std::size_t count = low + draw.below(high - low + 1);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // The break replaces the space before the 8th and the 15th word, so a phrase of 16 words has
    // lines of 7, 7 and 2.
    if (i > 0) text += (i % 7 == 0) ? '\n' : ' ';
    text += draw.pick(words);
  }
  if (!text.empty() && draw.chance(0.3)) text += draw.chance(0.5) ? "?" : ".";
  return text;
}

json paragraph_blocks(const std::string& text) {
  return json::array({json{{"type", "paragraph"}, {"spans", json::array({json{{"text", text}}})}}});
}

// Serves free and grouped shapes alike: `x`, `y` is the centre, in board units for a free shape
// and relative to the group for a member.
json shape_record(Draw& draw, float x, float y, float width, float height, bool labelled) {
  const std::string_view kind = draw.pick(shape_kinds);
  json record{{"type", "shape"}, {"position", json::array({x, y})}, {"shape", kind}};
  if (kind == "ellipse") {
    record["rx"] = width * 0.5f;
    record["ry"] = height * 0.5f;
  } else {
    record["size"] = json::array({width, height});
  }
  record["fill"] = draw.pick(fills);
  // Brace lists are evaluated left to right, so colour, width and style take their draws in a
  // fixed order.
  record["stroke"] = json{{"color", draw.pick(strokes)}, {"width", draw.chance(0.8) ? 2.0f : 3.0f},
                          {"style", draw.chance(0.9) ? "solid" : "dashed"}};
  if (labelled) {
    record["text"] = phrase(draw, 1, 5);
    record["fontSize"] = draw.chance(0.8) ? 16.0f : 24.0f;
    record["alignment"] = "center";
    record["verticalAlign"] = "middle";
  }
  return record;
}

// A free shape a connector may join: its centre and half its size.
struct Joinable {
  // The bare index as `add` returns it; `wire_id` is applied where a reference is written out.
  std::uint64_t id = 0;
  std::array<float, 2> centre{};
  float half_width = 0;
  float half_height = 0;
};

json entity(std::uint64_t index, json components) {
  return json{{"id", wire_id(index)}, {"components", std::move(components)}};
}

// Walks right from half of `reach` before `x`, with y wandering by up to 12 a step. The step is
// `reach / count`, so the last point falls one step short of the far end: reach 180 with 10 points
// runs from x - 90 to x + 72.
json stroke_points(Draw& draw, float x, float y, std::size_t count, float reach) {
  json points = json::array();
  float px = x - reach * 0.5f;
  float py = y + draw.between(-20, 20);
  for (std::size_t i = 0; i < count; ++i) {
    points.push_back(json::array({px, py}));
    px += reach / static_cast<float>(count);
    py += draw.between(-12, 12);
  }
  return points;
}

}  // namespace

RealisticBoard realistic_board(std::size_t element_count, std::uint64_t seed) {
  constexpr float cell_width = 260.0f;
  constexpr float cell_height = 200.0f;
  constexpr std::size_t area_columns = 8;  // a frame, when an area has one, holds 8 × 6 cells
  constexpr std::size_t area_rows = 6;

  RealisticBoard board;
  RealisticBoardCounts& counts = board.counts;
  Draw draw(seed);

  // About as wide as tall in board units; whole areas to a row.
  const double cells_wide = std::sqrt(static_cast<double>(std::max<std::size_t>(element_count, 1)) * 0.77);
  // Columns × 260 equals rows × 200 when columns is the root of count × 200 / 260, hence the 0.77.
  // For 1000 elements that is 27.7 cells, or 3.5 areas, rounded up to 4 areas and 32 columns;
  // small boards still get 8.
  const std::size_t columns =
      std::max<std::size_t>(area_columns, static_cast<std::size_t>(std::ceil(cells_wide / area_columns)) * area_columns);
  board.layout.columns = columns;
  board.layout.cell_width = cell_width;
  board.layout.cell_height = cell_height;
  board.layout.min_x = 0;
  board.layout.min_y = 0;
  board.layout.max_x = static_cast<float>(columns) * cell_width;

  json entities = json::array();
  std::uint64_t next_index = 1;
  // The last free shapes placed, for connectors to join: mostly neighbours in a row, now and then a shape of
  // the row above.
  constexpr std::size_t joinable_kept = 12;
  std::vector<Joinable> joinable;
  std::size_t cell = 0;

  // Assigns the next index, counts the entity and returns the bare index. `counts.elements` is
  // also the loop's stop condition, so an entity appended without this lambda has to be counted by
  // hand.
  const auto add = [&](json components) {
    entities.push_back(entity(next_index++, std::move(components)));
    ++counts.elements;
    return next_index - 1;
  };

  // A pass uses up one cell but may add no element, one or several, so the number of rows is known
  // only afterwards. A count of 0 skips the loop and leaves the entity list empty.
  while (counts.elements < element_count) {
    const std::size_t column = cell % columns;
    const std::size_t row = cell / columns;
    ++cell;
    const float left = static_cast<float>(column) * cell_width;
    const float top = static_cast<float>(row) * cell_height;
    // The shifts keep a free shape in its cell: at most 200 wide and shifted by 20, it reaches 120
    // from the middle of a cell whose half width is 130. Vertically 70 + 15 stays below 100.
    const float x = left + cell_width * 0.5f + draw.between(-20, 20);
    const float y = top + cell_height * 0.5f + draw.between(-15, 15);

    // A connector joining two of the last shapes, bound at both ends: a quarter are elbow connectors (an
    // orthogonal polyline through a middle run), a sixth curved ones (a line with control points out of the
    // sides), the rest straight; each end bound to a fixed point of its side or to the side chosen
    // automatically. The stored path is where the connector was drawn, a few units from where its targets
    // now put its ends, as on a board whose shapes were nudged since. One connector in four has a label.
    const auto add_connector = [&](bool labelled) {
      // The newest shape is the target and the source lies 1 to 4 places before it, so a connector
      // never joins a shape to itself. At least two entries are needed, which the caller checks:
      // with one, `below(0)` would divide by zero; with two, `back` can only be 2, the older one.
      const Joinable& to = joinable.back();
      const std::size_t back = 2 + draw.below(std::min<std::size_t>(joinable.size() - 1, 4));
      const Joinable& from = joinable[joinable.size() - back];
      const float dx = to.centre[0] - from.centre[0];
      const float dy = to.centre[1] - from.centre[1];
      // The longer axis picks the sides, a tie going across: from (130, 100) to (390, 110), dx is
      // 260 and dy 10, so the line leaves on the right and arrives on the left.
      const bool across = std::abs(dx) >= std::abs(dy);
      // Sides: top is the side at the box's largest y.
      const std::string_view start_side = across ? (dx >= 0 ? "right" : "left") : (dy >= 0 ? "top" : "bottom");
      const std::string_view end_side = across ? (dx >= 0 ? "left" : "right") : (dy >= 0 ? "bottom" : "top");
      // Returns the binding of one end and writes the drawn end to `point`. `t` runs along the
      // side with 0.5 at its middle: on the right side of a shape with halves 80 and 50, t 0.75
      // gives the offset (80, 25), and `point` is the centre plus that, shifted by up to 3 on each
      // axis.
      const auto end_json = [&](const Joinable& shape, std::string_view side, std::array<float, 2>& point) {
        const float sx = side == "right" ? 1.0f : side == "left" ? -1.0f : 0.0f;
        const float sy = side == "top" ? 1.0f : side == "bottom" ? -1.0f : 0.0f;
        json end{{"target", wire_id(shape.id)}, {"side", side}};
        // One roll covers nested cases: under 0.3 automatic, up to 0.6 the middle of the side,
        // above that a random `t`, and above 0.9 the offset from the centre is stored as well.
        const double anchor = draw.unit();
        float t = 0.5f;
        if (anchor < 0.3) {
          end["anchor"] = "autoCenter";
        } else {
          end["anchor"] = "fixedSide";
          if (anchor > 0.6) t = draw.between(0.25f, 0.75f);
          end["t"] = t;
          if (anchor > 0.9) {
            const json local = sx != 0 ? json::array({sx * shape.half_width, (t - 0.5f) * 2.0f * shape.half_height})
                                       : json::array({(t - 0.5f) * 2.0f * shape.half_width, sy * shape.half_height});
            end["local"] = local;
          }
        }
        const float along = (t - 0.5f) * 2.0f;
        point = {shape.centre[0] + (sx != 0 ? sx * shape.half_width : along * shape.half_width) + draw.between(-3, 3),
                 shape.centre[1] + (sy != 0 ? sy * shape.half_height : along * shape.half_height) + draw.between(-3, 3)};
        return end;
      };
      std::array<float, 2> a{};
      std::array<float, 2> b{};
      // Building the binding also fills `a` and `b`, so this has to come before the geometry that
      // reads them. The brace list makes the start's draws precede the end's.
      json binding{{"type", "line.binding"}, {"start", end_json(from, start_side, a)}, {"end", end_json(to, end_side, b)}};
      const double shape_roll = draw.unit();
      const std::string_view color = draw.pick(strokes);
      const std::string_view arrow = draw.chance(0.8) ? "end" : "none";
      json geometry;
      if (shape_roll < 0.25) {
        json points = json::array();
        if (across) {
          // The path runs along x, then y, then x again, turning near halfway: between (210, 100)
          // and (300, 140) the middle run is at x 255, give or take 10.
          const float mx = (a[0] + b[0]) * 0.5f + draw.between(-10, 10);
          points = json::array({json::array({a[0], a[1]}), json::array({mx, a[1]}), json::array({mx, b[1]}),
                                json::array({b[0], b[1]})});
        } else {
          const float my = (a[1] + b[1]) * 0.5f + draw.between(-10, 10);
          points = json::array({json::array({a[0], a[1]}), json::array({a[0], my}), json::array({b[0], my}),
                                json::array({b[0], b[1]})});
        }
        geometry = json{{"type", "line.element.polyline"}, {"points", std::move(points)}, {"orthogonal", true},
                        {"color", color}, {"thickness", 2.0f}, {"arrow", arrow}};
        ++counts.elbow_connectors;
      } else {
        geometry = json{{"type", "line.element.geometry"}, {"startX", a[0]}, {"startY", a[1]}, {"endX", b[0]},
                        {"endY", b[1]}, {"color", color}, {"thickness", 2.5f}, {"arrow", arrow}};
        if (shape_roll < 0.25 + 1.0 / 6.0) {
          // Control points stand off by 35% of the distance, held within 48 to 200: ends 100 apart
          // give 48 rather than 35, ends 400 apart give 140.
          const float reach = std::clamp(0.35f * std::hypot(b[0] - a[0], b[1] - a[1]), 48.0f, 200.0f);
          const auto out = [&](std::string_view side, int axis) {
            if (axis == 0) return side == "right" ? reach : side == "left" ? -reach : 0.0f;
            return side == "top" ? reach : side == "bottom" ? -reach : 0.0f;
          };
          geometry["ctrl1X"] = a[0] + out(start_side, 0);
          geometry["ctrl1Y"] = a[1] + out(start_side, 1);
          geometry["ctrl2X"] = b[0] + out(end_side, 0);
          geometry["ctrl2Y"] = b[1] + out(end_side, 1);
          ++counts.curved_connectors;
        }
      }
      // The index the next `add` will hand out, read early so that connector and label can name
      // each other. The label must be the very next entity added, because the connector already
      // refers to `connector + 1`.
      const std::uint64_t connector = next_index;
      json components = json::array({json{{"type", "entity_type"}, {"entity_type", "line"}}, std::move(geometry),
                                     std::move(binding)});
      if (labelled) {
        components.push_back(json{{"type", "line.label"}, {"textEntity", wire_id(connector + 1)}, {"positionT", 0.5f}});
      }
      add(std::move(components));
      ++counts.connectors;
      if (labelled) {
        add(json::array({json{{"type", "text.content"}, {"text", phrase(draw, 1, 2)}, {"fontSize", 14.0f},
                              {"x", 0.0f}, {"y", 0.0f}, {"width", 120.0f}, {"height", 24.0f}},
                         json{{"type", "parent"}, {"entity", wire_id(connector)}}}));
        ++counts.labels;
      }
    };

    // Three areas in five are framed, the frame listed with the area's first cell.
    if (column % area_columns == 0 && row % area_rows == 0 && draw.chance(0.6)) {
      add(json::array({json{{"type", "frame"},
                            {"title", phrase(draw, 1, 3)},
                            {"x", left + 10.0f},
                            {"y", top + 10.0f},
                            {"width", cell_width * area_columns - 20.0f},
                            {"height", cell_height * area_rows - 20.0f},
                            {"fillColor", "#FFFFFF"}}}));
      ++counts.frames;
      // The frame may have been the last element asked for; going on would make `left_over` 0 and
      // add one too many.
      if (counts.elements == element_count) break;
    }

    const std::size_t left_over = element_count - counts.elements;
    // One roll picks the kind by bands: 8% group, 34% shape, 18% text, 12% sticker, 14% connector,
    // 6% stroke, and the last 8% leave the cell empty. A group needs room for itself and two
    // members; without it the roll falls through to a free shape.
    const double roll = draw.unit();
    if (roll < 0.08 && left_over >= 3) {
      // A group of two to four labelled shapes, children placed relative to the group.
      const std::size_t members = std::min<std::size_t>(2 + draw.below(3), left_over - 1);
      // Reserved before the children are made, since each names the group as its parent. The group
      // entity is appended after them, once `member_ids` is complete, so ids in the list are not
      // in ascending order.
      const std::uint64_t group = next_index++;
      json member_ids = json::array();
      for (std::size_t m = 0; m < members; ++m) {
        // Fills a 2 × 2 grid: members 0 to 3 land at (-60, -40), (60, -40), (-60, 40) and (60,
        // 40), leaving gaps of 20 between the 100 × 60 boxes.
        const float offset_x = -60.0f + 120.0f * static_cast<float>(m % 2);
        const float offset_y = -40.0f + 80.0f * static_cast<float>(m / 2);
        json child = json::array({shape_record(draw, offset_x, offset_y, 100, 60, true),
                                  json{{"type", "parent"}, {"entity", wire_id(group)}},
                                  json{{"type", "group.member"}, {"group", wire_id(group)}}});
        member_ids.push_back(wire_id(add(std::move(child))));
        ++counts.grouped_shapes;
        ++counts.labelled_shapes;
      }
      entities.push_back(entity(group, json::array({json{{"type", "entity_type"}, {"entity_type", "group"}},
                                                    json{{"type", "transform"},
                                                         {"position", json::array({x, y})},
                                                         {"rotation", 0.0f},
                                                         {"scale", json::array({1.0f, 1.0f})}},
                                                    json{{"type", "bounds"}, {"size", json::array({240.0f, 160.0f})}},
                                                    json{{"type", "group"}},
                                                    json{{"type", "group.members"}, {"members", member_ids}}})));
      ++counts.elements;
      ++counts.groups;
    } else if (roll < 0.42) {
      const bool labelled = draw.chance(0.75);
      // Drawn one by one: the order in which a call's arguments are evaluated differs between compilers.
      const float width = draw.between(100, 200);
      const float height = draw.between(60, 140);
      const std::uint64_t id = add(json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                                                shape_record(draw, x, y, width, height, labelled)}));
      // Group members stay out of this list, as their positions are relative to the group and not
      // board coordinates. Dropping the front keeps the newest 12 in order of placing, which
      // `add_connector` relies on.
      joinable.push_back({id, {x, y}, width * 0.5f, height * 0.5f});
      if (joinable.size() > joinable_kept) joinable.erase(joinable.begin());
      ++counts.shapes;
      if (labelled) ++counts.labelled_shapes;
    } else if (roll < 0.60) {
      const bool heading = draw.chance(0.15);
      add(json::array({json{{"type", "transform"},
                            {"position", json::array({left + 20.0f, y})},
                            {"rotation", 0.0f},
                            {"scale", json::array({1.0f, 1.0f})}},
                       json{{"type", "entity_type"}, {"entity_type", "text-element"}},
                       json{{"type", "text-element.content"},
                            {"text", heading ? phrase(draw, 1, 4) : phrase(draw, 3, 16)},
                            {"fontSize", heading ? 36.0f : 18.0f},
                            {"fontId", "roboto"},
                            {"bold", heading}}}));
      ++counts.texts;
    } else if (roll < 0.72) {
      add(json::array({json{{"type", "sticker"},
                            {"blocks", paragraph_blocks(phrase(draw, 2, 10))},
                            {"color", draw.pick(sticker_colors)},
                            {"fontSize", 16.0f},
                            {"width", 160.0f},
                            {"height", 160.0f},
                            {"x", x - 80.0f},
                            {"y", y - 80.0f},
                            {"textColor", "#191919"},
                            {"alignment", "center"},
                            {"verticalAlign", "middle"},
                            {"padding", 0.0f}}}));
      ++counts.stickers;
    } else if (roll < 0.86) {
      // Room for two is required before the label is rolled, so a labelled connector cannot
      // overrun the count. With a single element left, the plain connector below is used too.
      if (counts.elements + 2 <= element_count && joinable.size() >= 2) {
        add_connector(draw.chance(0.25));
      } else {
        // The board's first cells have no two shapes to join yet: a free straight connector.
        add(json::array({json{{"type", "entity_type"}, {"entity_type", "line"}},
                         json{{"type", "line.element.geometry"},
                              {"startX", left + 10.0f},
                              {"startY", y},
                              {"endX", left + cell_width - 10.0f},
                              {"endY", y + draw.between(-30, 30)},
                              {"color", draw.pick(strokes)},
                              {"thickness", 2.5f},
                              {"arrow", draw.chance(0.8) ? "end" : "none"}}}));
        ++counts.connectors;
      }
    } else if (roll < 0.92) {
      if (draw.chance(0.7)) {
        // The points are already in board units, hence the zero position. A pen stroke gets 8 to
        // 31 of them, a highlighter stroke 4 to 9.
        add(json::array({json{{"type", "pen.element.geometry"},
                              {"color", json::array({0.125f, 0.25f, 0.75f, 1.0f})},
                              {"handles", nullptr},
                              {"points", stroke_points(draw, x, y, 8 + draw.below(24), 180.0f)},
                              {"position", json::array({0.0f, 0.0f})},
                              {"rotation", 0.0f},
                              {"scale", json::array({1.0f, 1.0f})},
                              {"thickness", 3.0f}}}));
      } else {
        add(json::array({json{{"type", "highlighter.element.geometry"},
                              {"color", json::array({1.0f, 0.875f, 0.25f, 0.375f})},
                              {"handles", nullptr},
                              {"points", stroke_points(draw, x, y, 4 + draw.below(6), 200.0f)},
                              {"thickness", 24.0f}}}));
      }
      ++counts.strokes;
    } else {
      // An empty cell: real boards have gaps.
    }
  }

  // `cell` is one past the last cell used: with 32 columns, 32 cells make one row and 33 make two.
  // An empty board counts as one row, so the layout keeps a height that callers can divide by.
  const std::size_t rows = cell == 0 ? 1 : (cell - 1) / columns + 1;
  board.layout.max_y = static_cast<float>(rows) * cell_height;
  board.snapshot = json{{"entities", std::move(entities)}}.dump();
  return board;
}

std::string realistic_board_snapshot(std::size_t element_count, std::uint64_t seed) {
  return realistic_board(element_count, seed).snapshot;
}

}  // namespace kavelo::bench
