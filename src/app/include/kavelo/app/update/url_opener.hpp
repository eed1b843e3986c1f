#pragma once

#include <functional>
#include <string>

namespace kavelo::app {

// Hands a URL to the system's default handler (the browser) without waiting for it: 0 when the handler
// was started, else the failure's code. The window layer supplies it; tests play the browser with one.
// It is called from background jobs, so it must be safe to call from any thread.
using UrlOpener = std::function<int(const std::string& url)>;

}  // namespace kavelo::app
