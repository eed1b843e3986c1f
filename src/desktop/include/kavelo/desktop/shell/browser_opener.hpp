#pragma once

#include <string>

namespace kavelo::desktop {

// Starts xdg-open with the URL as its one argument (no shell in between) and does not wait for it. Only
// https URLs without control characters are handed on. 0 when xdg-open was started, else the error code;
// a non-zero exit of xdg-open is logged when it is reaped.
int open_in_browser(const std::string& url);

}  // namespace kavelo::desktop
