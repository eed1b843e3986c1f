#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/client/realtime/messages.hpp"

namespace boost::asio {
class io_context;
}
namespace quillmere::core {
class ComponentRegistry;
}
namespace quillmere::gpu {
class TextureView;
}
namespace quillmere::renderer {
struct Host;
}

namespace kavelo::app {

struct UiThreadSlots;

// An element an upload asks the open board to create: its kind (the tool that places it) and the tool's
// settings, which always hold "spawn": true.
struct SpawnRequest {
  std::string kind;
  nlohmann::json settings;
};

// A board stays drawn this long after its last activity.
inline constexpr double board_idle_after_ms = 350.0;

// Runs `job` as a task of the board's local task set, driving the set from the calling (UI) thread until the
// job has ended; local tasks that are ready meanwhile run too.
void run_board_task(boost::asio::io_context& local_tasks, const std::function<void()>& job);

// What the frame step hands the frame task for one frame.
struct BoardFrameInputs {
  std::vector<quillmere::client::RemotePreview> presence;        // moved in
  std::span<const quillmere::client::RealtimeEvent> events;      // lent
  std::string_view board_id;
  std::shared_ptr<const quillmere::core::ComponentRegistry> registry;
  std::span<const SpawnRequest> spawn_requests;                  // lent
  bool recent_input = false;  // the board had pointer or key input this frame
  bool resized = false;       // the render target was made anew at a new size
  std::shared_ptr<quillmere::gpu::TextureView> target;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

// The board's per-frame task, run inside `local_tasks` until it ends: the frame's remote events, its presence
// and its spawn requests go to the host; the frame counts as active when anything happened, the world or the
// view changed or a redraw is asked for; the host draws while less than 350 ms have passed since the last
// active frame. Then the task yields once to the local tasks. True when the host drew; false at once, with
// nothing else done, when the events held a resync.
bool board_frame_task(UiThreadSlots& slots, boost::asio::io_context& local_tasks, quillmere::renderer::Host& host,
                      BoardFrameInputs inputs);

// The frame task's body without the local task set (the caller drives the yield): steps up to the render
// decision and the host's update; true when the host drew.
bool board_frame_steps(UiThreadSlots& slots, quillmere::renderer::Host& host, BoardFrameInputs& inputs);

// One PDF page's placement and source, as the page-layout command reads them off page 0.
struct PdfPagesLayout {
  std::int64_t page_count = 0;
  double origin_x = 0.0;
  double origin_y = 0.0;
  double column_step = 0.0;
  double row_step = 0.0;
  std::string doc_id;
  double page_width = 0.0;
  double page_height = 0.0;
  std::string url_template;
  std::string source_object_key;
  std::string source_name;
};

// The address of page `index`: the layout's URL template with "{n}" replaced by the index.
std::string pdf_page_url(const PdfPagesLayout& layout, std::int64_t index);

// The "pdf" tool settings of page `index`: ten pages a row from the origin, its own page URL, "spawn": true.
nlohmann::json pdf_page_settings(const PdfPagesLayout& layout, std::int64_t index);

// Places pages 1 to count − 1 of the document with the "pdf" tool; page 0 is the caller's. Defined with the
// document kind's rules, as is the page-layout command below.
void spawn_pdf_pages(quillmere::renderer::Host& host, const PdfPagesLayout& layout);

// The layout of a document's pages read off its first page's "pdf.page" JSON: none unless "pageCount" is an
// integer of at least 2 and "urlTemplate" a non-empty string. A missing width is 595.5, a missing height
// 842.25; pages stand max(6 % of the height, 20) apart.
std::optional<PdfPagesLayout> pdf_pages_layout(const nlohmann::json& page);

// The page-layout command on the host's first selected element: when its "pdf.page" gives a layout, the
// element becomes page 0 and the other pages are placed beside and below it. False when nothing was done.
bool lay_out_selected_pdf_pages(quillmere::renderer::Host& host);

inline constexpr std::string_view emoji_atlas_url = "/assets/emoji/smiles/emoji.atlas";
inline constexpr std::string_view icon_atlas_url = "/assets/svg/icons.atlas";

// The pick of an icon (or, with `emoji`, an emoji) by name: its atlas preloaded, the icon tool made active.
// Defined with the icon kind's rules, as is the preload below.
void pick_board_icon(quillmere::renderer::Host& host, std::string_view name, bool emoji);

// Starts loading the icon atlas in the svg renderer and activates the icon tool with `icon_settings`.
void preload_svg_atlas(quillmere::renderer::Host& host, std::string_view atlas_url, const nlohmann::json& icon_settings);

void activate_board_tool(quillmere::renderer::Host& host, std::string_view tool_name, const nlohmann::json& settings);

}  // namespace kavelo::app
