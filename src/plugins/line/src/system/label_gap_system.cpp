#include <algorithm>
#include <chrono>
#include <vector>

#include <spdlog/spdlog.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/system/label_gaps.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::line {

namespace {

constexpr std::string_view label_log_target = "quillmere_plugin_line::plugin";
constexpr double label_slow_run_ms = 4.0;
// A refitted text is laid out and its label synchronised again at most this many times a frame: a fit
// settles in one or two, and a text that keeps changing its size waits for the next frame.
constexpr int label_refit_passes = 3;

double label_clock_ms(const core::WorldContext& world) {
  const auto* published = world.resource<core::WorldClock>();
  const utils::Clock& clock =
      published != nullptr && published->clock != nullptr ? *published->clock : utils::system_clock();
  return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
}

// Lays out now the label texts the run left waiting for a layout; false when none was, or when the board
// has no fonts (nothing draws text there).
bool lay_out_waiting_texts(core::WorldContext& world, const std::vector<core::Entity>& texts) {
  std::vector<core::Entity> waiting;
  for (const core::Entity text : texts) {
    const auto content = world.get<core::text::TextBoxContent>(text);
    if (content && content->layout_dirty) waiting.push_back(text);
  }
  if (waiting.empty()) return false;
  const auto* shared = world.resource<text::SharedFontLoader>();
  if (shared == nullptr) return false;
  const text::SharedFontLoader fonts = *shared;
  auto store = fonts.borrow_mut();
  std::sort(waiting.begin(), waiting.end());
  waiting.erase(std::unique(waiting.begin(), waiting.end()), waiting.end());
  bool laid_out = false;
  for (const core::Entity text : waiting) laid_out = text::sync_text_box(text, world, *store) || laid_out;
  return laid_out;
}

}  // namespace

void LabelGapSystem::run(core::WorldContext& world, core::InteractionState* interaction) {
  (void)interaction;
  if (!label_sync_due(world)) return;
  const double start = label_clock_ms(world);
  last_summary_ = sync_line_labels(world);
  ++sync_calls_;
  for (int pass = 0; pass < label_refit_passes && lay_out_waiting_texts(world, last_summary_.laid_out_texts); ++pass) {
    last_summary_ = sync_line_labels(world);
    ++sync_calls_;
  }
  const double elapsed = label_clock_ms(world) - start;
  if (elapsed < label_slow_run_ms) return;
  auto& log = utils::logger(label_log_target);
  if (!log.should_log(spdlog::level::debug)) return;
  log.debug("perf line.label_gap_system took {:.2f}ms", elapsed);
}

}  // namespace quillmere::plugins::line
