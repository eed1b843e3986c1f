#pragma once

#include <cstddef>
#include <string_view>

#include "kavelo/app/messages/message.hpp"

namespace kavelo::app {

// The variant's name, as the code names it ("Tick", "TabSelected"): for log lines and tests. Every variant
// has its own name written out; adding a variant without one fails to compile.
std::string_view message_name(const Message& message);

// The name of the variant at that index of Message; empty past the last. Lets a caller walk every name
// without building a message of each kind.
std::string_view message_name_at(std::size_t index);

}  // namespace kavelo::app
