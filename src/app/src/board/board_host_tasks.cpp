/*
 * Runs a board's frame work on the calling thread: a job is posted to the board's io_context,
 * which is then pumped until the job marks itself done. A frame applies remote commands, then
 * remote presence, then spawn requests, and only then decides whether to update the host. The
 * slots carry the world change count and the time of the last activity from one frame to the next.
 * The PDF functions turn a JSON description of a page into a grid layout, and that layout into the
 * settings of a single page.
 */
#include "kavelo/app/board/board_host_tasks.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "kavelo/app/board/board_presence.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/remote_events.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {

namespace {

namespace asio = boost::asio;
using nlohmann::json;
using quillmere::renderer::Host;

// Drives the local task set until `done`; a stopped set (an earlier run that ran dry) is restarted first.
void drive_until(asio::io_context& local_tasks, const bool& done) {
  // The flag needs no lock, since the handler that sets it runs inside run_one on this same
  // thread. A handler that sets it must already be queued, or be reachable from one that is, or
  // the loop does not end. On a stopped context run_one returns at once without running anything.
  while (!done) {
    if (local_tasks.stopped()) local_tasks.restart();
    local_tasks.run_one();
  }
}

// Whether the frame has something to show, tested in order; the last test consumes the host's redraw request
// only when nothing before it held.
bool frame_is_active(UiThreadSlots& slots, Host& host, const BoardFrameInputs& inputs, bool had_input) {
  if (had_input) return true;
  // Compared with the count stored at the end of the previous frame, so edits made between frames
  // count as well as those of this frame's remote commands.
  if (host.world_state().change_counter != slots.last_world_change_count) return true;
  if (inputs.resized) return true;
  if (host.view().animation().animation.running()) return true;
  if (host.needs_redraw()) return true;
  return host.take_redraw_request();
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Steps over the inserted text, so a replacement that itself holds the pattern is not searched
    // again. The pattern must not be empty, as an empty one matches at every position.
    at += to.size();
  }
  return text;
}

}  // namespace

// Handlers queued earlier run first. The posted lambda may capture locals by reference because the
// pump returns only once it has run; if the job throws, the exception leaves through the pump to
// the caller.
void run_board_task(asio::io_context& local_tasks, const std::function<void()>& job) {
  bool done = false;
  asio::post(local_tasks, [&] {
    job();
    done = true;
  });
  drive_until(local_tasks, done);
}

namespace {

enum class FrameOutcome : std::uint8_t { Idle, Rendered, Resynced };

// Shared by the direct and the posted form of a frame. It moves the presence out of the inputs, so
// they serve one frame only.
FrameOutcome run_frame_steps(UiThreadSlots& slots, Host& host, BoardFrameInputs& inputs) {
  if (!inputs.events.empty()) {
    // A host always has its registry once built; without one no component applies, but ordinals and a
    // resync still do.
    static const quillmere::core::ComponentRegistry no_components;
    // A registry passed with the inputs wins over the host's own.
    const quillmere::core::ComponentRegistry& registry = inputs.registry          ? *inputs.registry
                                                         : host.component_registry ? *host.component_registry
                                                                                   : no_components;
    // After a resync the presence and spawn requests stay unapplied, and the stored change count
    // and activity time keep their old values.
    if (apply_remote_commands(slots, host, inputs.board_id, registry, inputs.events) == RemoteBatchOutcome::Resynced) {
      return FrameOutcome::Resynced;
    }
  }
  // Must be worked out before the presence is moved away below, which leaves that list empty.
  const bool had_input = inputs.recent_input || !inputs.events.empty() || !inputs.presence.empty() ||
                         !inputs.spawn_requests.empty();
  std::vector<quillmere::client::RemotePreview> presence = std::move(inputs.presence);
  apply_remote_presence(slots, host, std::move(presence));
  for (const SpawnRequest& request : inputs.spawn_requests) host.activate_tool(request.kind, request.settings);

  const bool active = frame_is_active(slots, host, inputs, had_input);
  const auto now = static_cast<double>(host.clock->now_unix_ms());
  if (active) slots.frame_activity_ms = now;
  // A paced animation's frame is drawn when due and does not count as activity, which would keep every
  // frame of the following while drawing.
  const bool render = now - slots.frame_activity_ms < board_idle_after_ms || host.animation_due();
  // Drawing goes on after the last activity until the idle limit is reached: with activity at
  // 5000, frames are drawn while now is below 5000 plus the limit.
  if (render) (void)host.update(inputs.target, inputs.width, inputs.height);
  // Read after the update, so changes the update itself made to the world do not count as activity
  // in the next frame.
  slots.last_world_change_count = host.world_state().change_counter;
  return render ? FrameOutcome::Rendered : FrameOutcome::Idle;
}

}  // namespace

// Runs the steps directly, without pumping local tasks. A resync returns false, just as an idle
// frame does.
bool board_frame_steps(UiThreadSlots& slots, Host& host, BoardFrameInputs& inputs) {
  return run_frame_steps(slots, host, inputs) == FrameOutcome::Rendered;
}

// Takes the inputs by value, so the posted steps can move out of a copy that lives until the pump
// returns.
bool board_frame_task(UiThreadSlots& slots, asio::io_context& local_tasks, Host& host, BoardFrameInputs inputs) {
  bool rendered = false;
  bool done = false;
  asio::post(local_tasks, [&] {
    const FrameOutcome outcome = run_frame_steps(slots, host, inputs);
    rendered = outcome == FrameOutcome::Rendered;
    // A board about to be reloaded does nothing more this frame.
    if (outcome == FrameOutcome::Resynced) {
      done = true;
      return;
    }
    // The one yield: the local tasks that are ready by now (asset loads the frame started) run before the
    // task completes.
    asio::post(local_tasks, [&] { done = true; });
  });
  drive_until(local_tasks, done);
  return rendered;
}

// The index goes in as given, counted from zero: "p/{n}.svg" with index 3 gives "p/3.svg".
std::string pdf_page_url(const PdfPagesLayout& layout, std::int64_t index) {
  return replace_all(layout.url_template, "{n}", std::to_string(index));
}

// Places pages ten to a row. With the default page size and origin the steps are 646.035 and
// 892.785, so index 23 falls in column 3 of row 2, at x 1938.105 and y 1785.57.
json pdf_page_settings(const PdfPagesLayout& layout, std::int64_t index) {
  const auto column = static_cast<double>(index % 10);
  // Divided as integers before the cast; dividing as doubles would put index 23 at row 2.3.
  const auto row = static_cast<double>(index / 10);
  return json{{"docId", layout.doc_id},
              {"pageIndex", index},
              {"pageCount", layout.page_count},
              {"width", layout.page_width},
              {"height", layout.page_height},
              {"svgUrl", pdf_page_url(layout, index)},
              {"urlTemplate", layout.url_template},
              {"sourceObjectKey", layout.source_object_key},
              {"sourceName", layout.source_name},
              {"x", column * layout.column_step + layout.origin_x},
              {"y", row * layout.row_step + layout.origin_y},
              {"spawn", true}};
}

// Gives no layout unless the page is an object with an integer count of at least two and a
// non-empty URL template. A count written as 3.0 is a float and is refused.
std::optional<PdfPagesLayout> pdf_pages_layout(const json& page) {
  if (!page.is_object()) return std::nullopt;
  const auto count = page.find("pageCount");
  const auto url_template = page.find("urlTemplate");
  if (count == page.end() || !count->is_number_integer() || url_template == page.end() ||
      !url_template->is_string() || url_template->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  // Unsigned counts above the signed maximum are clamped to it; a plain cast would turn them
  // negative and the test below would reject them.
  const std::int64_t page_count = count->is_number_unsigned()
                                      ? static_cast<std::int64_t>(std::min<std::uint64_t>(count->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                                      : count->get<std::int64_t>();
  if (page_count < 2) return std::nullopt;
  // A missing member and one of the wrong type both take the fallback.
  const auto number = [&](std::string_view key, double fallback) {
    const auto found = page.find(key);
    return found != page.end() && found->is_number() ? found->get<double>() : fallback;
  };
  const auto text = [&](std::string_view key) {
    const auto found = page.find(key);
    return found != page.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  PdfPagesLayout layout;
  layout.page_count = page_count;
  layout.page_width = number("width", 595.5);
  layout.page_height = number("height", 842.25);
  layout.origin_x = number("x", 0.0);
  layout.origin_y = number("y", 0.0);
  layout.doc_id = text("docId");
  layout.url_template = url_template->get<std::string>();
  layout.source_object_key = text("sourceObjectKey");
  layout.source_name = text("sourceName");
  // The gap is 6% of the page height but at least 20, and serves both directions: height 842.25
  // gives 50.535, while height 300 gives 18 and so 20.
  const double gap = std::max(0.06 * layout.page_height, 20.0);
  layout.column_step = layout.page_width + gap;
  layout.row_step = layout.page_height + gap;
  return layout;
}

void activate_board_tool(Host& host, std::string_view tool_name, const json& settings) {
  host.activate_tool(tool_name, settings);
}

}  // namespace kavelo::app
