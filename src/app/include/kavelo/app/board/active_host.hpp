#pragma once

namespace quillmere::renderer {
struct Host;
}

namespace kavelo::app {

struct UiThreadSlots;

// The active board's engine host; none without an active, registered board or before its engine exists.
quillmere::renderer::Host* active_host(UiThreadSlots& slots);

}  // namespace kavelo::app
