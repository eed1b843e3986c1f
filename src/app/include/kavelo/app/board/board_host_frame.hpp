#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/shell/frame_tick.hpp"

namespace quillmere::gpu {
class BindGroupLayout;
class Device;
class Queue;
class Sampler;
}  // namespace quillmere::gpu
namespace quillmere::utils {
class Clock;
}

// The once-per-frame step of the board on the board screen, run by the canvas on the UI thread.
namespace kavelo::app {

// What the canvas's blit pipeline needs to show a rendered target: its group-0 layout and its sampler.
struct BoardBlitResources {
  std::shared_ptr<quillmere::gpu::BindGroupLayout> layout;
  std::shared_ptr<quillmere::gpu::Sampler> sampler;
};

// One frame of the board: builds it through `slots.board_loader` on the first frame after its source
// arrived, keeps three render targets of `width` × `height` physical pixels, drains the board's channels,
// runs the engine's frame into the next target, sends the local cursor and view, expires collaborators'
// cursors, and publishes `slots.board_image` (only when the frame drew) and the board snapshot. A
// `scale_factor` that is not above 0 (NaN included) counts as 1. Without the board and without a waiting
// source nothing happens. Times come from `clock`, the system clock when null.
void run_board_host(UiThreadSlots& slots, SharedBoardState& shared, std::string_view board_id, std::uint32_t width,
                    std::uint32_t height, const std::shared_ptr<quillmere::gpu::Device>& device,
                    const std::shared_ptr<quillmere::gpu::Queue>& queue, float scale_factor,
                    const BoardBlitResources& blit, const quillmere::utils::Clock* clock = nullptr);

// The palette entry of a collaborator's cursor: h = h × 31 + byte over the id's bytes (wrapping 32-bit),
// then h mod 8.
std::size_t presence_palette_index(std::string_view user_id);

// Whether the active board needs the canvas to run a frame now (`now` in wall-clock ms): before its build
// once its source has arrived, before its first image and while its elements wait for assets, within the
// frame step's activity window or 300 ms of canvas input (not of other activity), with anything queued on its channels, presence to
// send or collaborators' cursors shown, fonts loading or a video player, and whenever the engine has a
// change, a render request, pending render work or a view flight of its own. A steady board needs none: the canvas is not
// painted between ticks.
bool board_frame_wanted(const UiThreadSlots& slots, const SharedBoardState& shared, double now);

// `base` (the application state's own inputs) with the board's: the published snapshot's selection, view
// flight, redraw request and loading fonts, whether a video has a player, the last canvas input, the last remote activity and the uploads.
FrameTickInputs board_frame_tick_inputs(const UiThreadSlots& slots, const SharedBoardState& shared,
                                        FrameTickInputs base);

}  // namespace kavelo::app
