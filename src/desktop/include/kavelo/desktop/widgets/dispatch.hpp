#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "kavelo/app/messages/message.hpp"

namespace kavelo::desktop {

// Where a widget's user actions go: the shell's one dispatch function.
using Dispatch = std::function<void(app::Message&&)>;

// A control's message, made anew each time the control is used. A control never holds a `Message`:
// copying, moving or destroying the variant is costly to compile, so that happens in one source file
// (dispatch.cpp) and each control only builds the alternative it sends, in place.
using MessageFactory = std::function<app::Message()>;
using ValueMessage = std::function<app::Message(std::int32_t)>;

template <typename T>
MessageFactory message_of(T payload) {
  return [payload = std::move(payload)]() { return app::Message(std::in_place_type<T>, payload); };
}

// Sends the factory's message; nothing when either is empty.
void send_message(const Dispatch& dispatch, const MessageFactory& message);
void send_value_message(const Dispatch& dispatch, const ValueMessage& message, std::int32_t value);

}  // namespace kavelo::desktop
