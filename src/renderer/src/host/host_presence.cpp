/*
 * Turns stored presence into the cursor and lock events the interface shows, and feeds laser
 * trails into the world. Cursors are culled to the view, given a badge position that avoids
 * earlier badges, and summed up in a text signature; an event is queued when that signature
 * differs from the last one and the minimum interval has passed. Updates that come too soon are
 * held back, and send_held_back_cursors delivers them on a later frame. Locks take a similar path
 * without the interval, drawn around the outermost locked element.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/interaction/laser_trails.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

// Cursors this far outside the view (screen pixels) are still listed, so their badges slide in smoothly.
constexpr float view_margin = 208.0f;
// Badge sizes and distances are screen pixels; the gap and drop are converted to world units where
// they are used.
constexpr float badge_height = 28.0f;
constexpr float grid_cell = 200.0f;
constexpr float badge_gap = 8.0f;
constexpr float badge_drop = 22.0f;
// Radians, in the same order as the offsets in update_remote_cursors: -30 degrees for right and
// below, 30 for left and below, -150 for right and above, 150 for left and above. Reordering one
// list means reordering the other.
constexpr float arrow_rotations[4] = {-0.5235988f, 0.5235988f, -2.6179938f, 2.6179938f};

// Float to integer with saturation; NaN gives 0.
std::int32_t saturate(float value) {
  // NaN must be caught first: it fails both range tests below and would reach a cast that is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  // The largest int32 becomes 2147483648 as a float, one more than fits, so the test has to
  // include equality.
  if (value >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

// Borrows its id and name from the presence entries, so a record must not outlive them or a change
// to them. Positions are in world units, while the badge and arrow offsets are screen pixels from
// the cursor.
struct CursorRecord {
  const std::string* user_id;
  std::string_view display_name;
  float world_x, world_y;
  PresenceColor color;
  float badge_width = 0;
  float badge_offset_x = 0, badge_offset_y = 0;
  float arrow_rotation = 0;
  float arrow_offset_x = 0, arrow_offset_y = 0;
};

// x and y are the centre of the badge, not a corner.
struct PlacedBadge {
  float x, y, width, height;
};

// Badges already placed, by the 200-pixel cells they touch, so the overlap test stays local.
class BadgeGrid {
 public:
  struct Span {
    std::int32_t x0, x1, y0, y1;
  };
  // Inclusive cell range of a badge given by its centre. Centre (190, 100) with half width 30
  // covers x 160 to 220 and y 86 to 114, so cells 0 to 1 across and cell 0 down.
  static Span cells(float cx, float cy, float half_width) {
    return Span{saturate(std::floor((cx - half_width) / grid_cell)), saturate(std::floor((cx + half_width) / grid_cell)),
                saturate(std::floor((cy - badge_height / 2) / grid_cell)),
                saturate(std::floor((cy + badge_height / 2) / grid_cell))};
  }
  // Looks at badges sharing a cell with the candidate, then compares centre distances with the
  // summed half sizes. The comparison is strict, so badges that just touch do not overlap. A badge
  // met in several cells is merely tested again.
  bool overlaps(float cx, float cy, float half_width) const {
    const Span span = cells(cx, cy, half_width);
    // The counters are 64-bit because a saturated span can end at the largest int32, where a
    // 32-bit increment would overflow.
    for (std::int64_t gx = span.x0; gx <= span.x1; ++gx) {
      for (std::int64_t gy = span.y0; gy <= span.y1; ++gy) {
        const auto found = cells_.find(key(gx, gy));
        if (found == cells_.end()) continue;
        for (const std::size_t index : found->second) {
          const PlacedBadge& other = badges_[index];
          if (std::abs(cx - other.x) < other.width / 2 + half_width &&
              std::abs(cy - other.y) < other.height / 2 + badge_height / 2) {
            return true;
          }
        }
      }
    }
    return false;
  }
  // The badge is stored once and its index goes into every cell it touches, so overlaps finds it
  // from whichever of them it visits.
  void place(float cx, float cy, float width) {
    const Span span = cells(cx, cy, width / 2);
    badges_.push_back(PlacedBadge{cx, cy, width, badge_height});
    for (std::int64_t gx = span.x0; gx <= span.x1; ++gx) {
      for (std::int64_t gy = span.y0; gy <= span.y1; ++gy) cells_[key(gx, gy)].push_back(badges_.size() - 1);
    }
  }

 private:
  // Puts x in the high half and y in the low half. Going through uint32 keeps a negative y from
  // spreading its sign bits over x: (0, -1) gives 0x00000000FFFFFFFF.
  static std::uint64_t key(std::int64_t x, std::int64_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
  }
  std::vector<PlacedBadge> badges_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// An estimate from the byte count, not a text measurement, so multi-byte characters count more
// than once. Five bytes give 57.5, raised to 60; ten give 95; from 24 bytes on the width stays at
// 200.
float badge_width_for(std::string_view name) {
  return std::min(200.0f, std::max(60.0f, static_cast<float>(name.size()) * 7.5f + 20.0f));
}

json cursor_json(const CursorRecord& record) {
  return json{{"user_id", *record.user_id},
              {"display_name", record.display_name},
              {"world_x", core::f32_to_json(record.world_x)},
              {"world_y", core::f32_to_json(record.world_y)},
              {"badge_width", core::f32_to_json(record.badge_width)},
              {"badge_offset_x", core::f32_to_json(record.badge_offset_x)},
              {"badge_offset_y", core::f32_to_json(record.badge_offset_y)},
              {"arrow_rotation", core::f32_to_json(record.arrow_rotation)},
              {"arrow_offset_x", core::f32_to_json(record.arrow_offset_x)},
              {"arrow_offset_y", core::f32_to_json(record.arrow_offset_y)},
              {"color_hex", record.color.hex},
              {"text_color", record.color.text_color}};
}

std::string_view name_or_user(const std::string& name) { return name.empty() ? std::string_view("User") : name; }

}  // namespace

// Hashes the key with 32-bit FNV-1a and takes the remainder by 360 as a hue, so one key gives the
// same colour wherever this runs. Remainder 90 gives h = 1.5 and x = 0.2925, hence the channels
// 0.6075, 0.9 and 0.315, the hex #9ae550 and, at a luminance of about 0.75, black text.
PresenceColor presence_color(std::string_view key) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : key) {
    hash ^= static_cast<std::uint8_t>(byte);
    hash *= 16777619u;
  }
  const float h = std::fmod(static_cast<float>(hash % 360u) / 60.0f, 6.0f);
  constexpr float chroma = 0.585f;
  const float x = chroma * (1.0f - std::abs(std::fmod(h, 2.0f) - 1.0f));
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(std::floor(h))) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  PresenceColor color;
  // Lifting each channel by 0.315 keeps the result between 0.315 and 0.9, so no colour reaches
  // pure black or white.
  color.rgb = {r + 0.315f, g + 0.315f, b + 0.315f};
  const auto channel = [](float value) {
    return static_cast<unsigned>(std::min(255.0f, std::max(0.0f, value * 255.0f)));
  };
  color.hex = fmt::format("#{:02x}{:02x}{:02x}", channel(color.rgb[0]), channel(color.rgb[1]), channel(color.rgb[2]));
  const float luminance = 0.299f * color.rgb[0] + 0.587f * color.rgb[1] + 0.114f * color.rgb[2];
  color.text_color = luminance > 0.5f ? "#000000" : "#FFFFFF";
  return color;
}

// Returns true when an event was queued; the caller still has to flush it. False covers an
// unchanged picture, nothing to show, and an update held back by the interval.
bool Host::update_remote_cursors(double now_ms, double min_interval_ms) {
  // The same inputs as the picture last sent (or found equal to it) give that picture again.
  const Camera& camera = view_.camera();
  if (presence_.cursors_settled(camera)) return false;
  std::vector<CursorRecord> records;
  if (presence_.cursors_visible()) {
    // A zoom of practically zero would make the division blow up, so the offsets then stay
    // unscaled.
    const float inv = std::abs(camera.zoom) > 1.1920929e-7f ? 1.0f / camera.zoom : 1.0f;
    // The entries are ordered by key, so the records come out sorted byte-wise.
    for (const auto& [key, entry] : presence_.entries()) {
      const auto cursor = presence_cursor(entry);
      if (!cursor) continue;
      const auto [x, y] = *cursor;
      const Point2 screen = camera.world_to_screen(x, y);
      if (screen.x > camera.width + view_margin || screen.x < -view_margin || screen.y < -view_margin ||
          screen.y > camera.height + view_margin) {
        continue;
      }
      CursorRecord record{&key, name_or_user(entry.display_name), x, y, presence_color(key)};
      record.badge_width = badge_width_for(record.display_name);
      records.push_back(std::move(record));
    }

    BadgeGrid grid;
    // Placement is greedy: each badge avoids those already placed and never moves them, so the
    // order of the records decides who gets the first choice.
    for (CursorRecord& record : records) {
      const Point2 cursor = camera.world_to_screen(record.world_x, record.world_y);
      const float half = record.badge_width / 2;
      // Dividing by the zoom keeps the badge at a fixed screen distance. A badge 100 wide needs 58
      // pixels to the side, which at zoom 2 is 29 world units, with a drop of 11.
      const float side = (badge_gap + half) * inv;
      const float drop = badge_drop * inv;
      const std::pair<float, float> offsets[4] = {{side, drop}, {-side, drop}, {side, -drop}, {-side, -drop}};
      Point2 centres[4];
      int taken = 0;
      bool found = false;
      // Stops at the first free corner. centres[0] is computed on the first pass, so the fallback
      // below has a valid centre even when none is free.
      for (int kind = 0; kind < 4; ++kind) {
        centres[kind] = camera.world_to_screen(record.world_x + offsets[kind].first, record.world_y + offsets[kind].second);
        if (!found && !grid.overlaps(centres[kind].x, centres[kind].y, half)) {
          taken = kind;
          found = true;
          break;
        }
      }
      // With every side taken the badge goes right and below (taken stays 0), over whichever is there.
      const Point2 centre = centres[taken];
      grid.place(centre.x, centre.y, record.badge_width);
      record.badge_offset_x = centre.x - cursor.x;
      record.badge_offset_y = centre.y - cursor.y;
      record.arrow_rotation = arrow_rotations[taken];
      // A six-pixel vector turned by the arrow's rotation: at -30 degrees it is about (3, 5.2).
      record.arrow_offset_x = -6.0f * std::sin(record.arrow_rotation);
      record.arrow_offset_y = 6.0f * std::cos(record.arrow_rotation);
    }
  }

  // Rounded values make up the signature, so movement below the rounding step gives the same text
  // and sends nothing.
  std::string signature;
  for (const CursorRecord& record : records) {
    if (!signature.empty()) signature.push_back('|');
    fmt::format_to(std::back_inserter(signature), "{}:{:.1f},{:.1f},{:.0f},{:.0f},{:.0f},{:.2f},{:.0f},{:.0f},{}",
                   *record.user_id, record.world_x, record.world_y, record.badge_width, record.badge_offset_x,
                   record.badge_offset_y, record.arrow_rotation, record.arrow_offset_x, record.arrow_offset_y,
                   record.color.hex);
  }

  // An empty list still has to go out once if cursors are on display, or they would stay there. It
  // skips the interval test, so removal is not delayed.
  if (records.empty()) {
    presence_.release_held_cursors();
    if (!presence_.cursors_shown()) {
      presence_.settle_cursors(camera);
      return false;
    }
  } else {
    // Back at the picture already sent, so a held-back update has nothing left to deliver.
    if (signature == presence_.cursors_signature()) {
      presence_.release_held_cursors();
      presence_.settle_cursors(camera);
      return false;
    }
    if (now_ms - presence_.cursors_sent_ms() < min_interval_ms) {
      // Sent by the first frame after the interval, even when no further presence arrives.
      presence_.hold_back_cursors(min_interval_ms);
      request_render();
      return false;
    }
  }

  json payload = json::array();
  for (const CursorRecord& record : records) payload.push_back(cursor_json(record));
  queue_event(core::UiEvent{"remote_cursors", std::move(payload)});
  // Recorded after queueing: the time drives the interval test, and the signature and camera let
  // later calls stop early.
  presence_.cursors_sent(now_ms, !records.empty(), std::move(signature), camera);
  return true;
}

// Before the interval is over it only asks for another frame, which keeps frames coming until the
// update is due. Once it is due, the same interval is passed on, so update_remote_cursors does not
// hold the update back again.
void Host::send_held_back_cursors(double now_ms) {
  if (!presence_.cursors_held_back()) return;
  if (now_ms - presence_.cursors_sent_ms() >= presence_.held_cursors_interval_ms()) {
    (void)update_remote_cursors(now_ms, presence_.held_cursors_interval_ms());
  } else {
    request_render();
  }
}

bool Host::update_remote_locks(double now_ms) {
  (void)now_ms;
  std::vector<std::pair<core::Entity, const std::string*>> pairs;
  if (const auto* locks = world.resource<RemoteLocks>()) {
    pairs.reserve(locks->holders.size());
    for (const auto& [entity, holder] : locks->holders) pairs.emplace_back(entity, &holder);
  }
  // Sorting makes the signature independent of the order in which the holders are iterated.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::unordered_set<core::Entity> locked;
  for (const auto& pair : pairs) locked.insert(pair.first);

  // Walks up the parents looking for another locked entity. With both a group and its child
  // locked, just the group gets a box. The starting entity counts as seen, so an element that is
  // its own parent also ends the walk.
  const auto inside_locked_parent = [&](core::Entity entity) {
    std::unordered_set<core::Entity> seen{entity};
    core::Entity at = entity;
    while (true) {
      const auto parent = world.get<core::Parent>(at);
      if (!parent) return false;
      const core::Entity up = parent->entity;
      if (!seen.insert(up).second) return false;  // a cycle of parents ends the walk
      if (locked.contains(up)) return true;
      at = up;
    }
  };

  json payload = json::array();
  std::string signature;
  for (const auto& [entity, holder] : pairs) {
    if (!world.world.contains(entity) || inside_locked_parent(entity)) continue;
    const core::Entity alone[1] = {entity};
    auto box = selection_bounds(alone);
    if (!box) continue;
    // The bounds come from the stored transform, so an element being dragged remotely has its box
    // shifted by the position difference: stored x 100 and override x 130 move it by 30.
    if (const auto moved = presence_.overrides().find(entity); moved != presence_.overrides().end()) {
      if (const auto own = world.get<core::Transform>(entity)) {
        const float dx = moved->second.position.x - own->position.x;
        const float dy = moved->second.position.y - own->position.y;
        box = core::Rect{box->min_x + dx, box->min_y + dy, box->max_x + dx, box->max_y + dy};
      }
    }
    // Takes the smaller corner and absolute sizes, so a box with swapped corners still gives a
    // non-negative width and height.
    const float wx = std::min(box->min_x, box->max_x);
    const float wy = std::min(box->min_y, box->max_y);
    const float ww = std::abs(box->max_x - box->min_x);
    const float wh = std::abs(box->max_y - box->min_y);
    // A lock can outlast its holder's presence entry; the box is then labelled "User".
    const PresenceEntry* entry = presence_.find(*holder);
    const std::string_view name = entry != nullptr ? name_or_user(entry->display_name) : std::string_view("User");
    payload.push_back(json{{"entity", static_cast<double>(entity.to_bits())},
                           {"user_id", *holder},
                           {"display_name", name},
                           {"color_hex", presence_color(*holder).hex},
                           {"wx", core::f32_to_json(wx)},
                           {"wy", core::f32_to_json(wy)},
                           {"ww", core::f32_to_json(ww)},
                           {"wh", core::f32_to_json(wh)}});
    if (!signature.empty()) signature.push_back('|');
    fmt::format_to(std::back_inserter(signature), "{}:{:.1f},{:.1f},{:.1f},{:.1f}", entity.to_bits(), wx, wy, ww, wh);
  }

  if (!presence_.locks_changed(std::move(signature))) return false;
  queue_event(core::UiEvent{"remote_locks", std::move(payload)});
  return true;
}

// The interval of 0 lets the change through at once instead of holding it back. Hiding leaves no
// records, so cursors on display are cleared by an empty list.
void Host::set_remote_cursors_visible(bool visible) {
  presence_.set_cursors_visible(visible);
  utils::logger("quillmere_renderer::host")
      .info("external.render remote_cursors_visible={} request_render=1", visible ? "true" : "false");
  if (update_remote_cursors(static_cast<double>(clock->now_unix_ms()), 0.0)) flush_events();
  request_render();
}

void Host::add_laser_trail(std::string_view sender, const std::array<float, 3>& colour, float x, float y) {
  const auto now = static_cast<double>(clock->now_unix_ms());
  // The resource is created on first use and must exist before the dereference below.
  if (!world.has_resource<core::LaserTrails>()) world.insert_resource(core::LaserTrails{});
  auto& trails = *world.resource_mut<core::LaserTrails>();
  trails.push_point(sender, colour, x, y, now);
  // Pruning with the same timestamp as the new point lets old points go whenever a new one
  // arrives.
  trails.prune(now);
  interaction.borrow_mut()->needs_redraw = true;
  request_render();
}

void Host::store_presence(std::string key, PresenceEntry entry) {
  presence_.store(std::move(key), std::move(entry));
}

}  // namespace quillmere::renderer
