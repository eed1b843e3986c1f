#pragma once

#include <string_view>

#include "kavelo/app/messages/message.hpp"

namespace kavelo::app {

// The variant's name, as the code names it ("Tick", "TabSelected"): for log lines and tests. Every variant
// has its own name written out; adding a variant without one fails to compile.
std::string_view message_name(const Message& message);

}  // namespace kavelo::app
