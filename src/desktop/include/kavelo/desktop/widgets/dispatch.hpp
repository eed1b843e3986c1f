#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/update/task.hpp"

namespace kavelo::desktop {

// Where a widget's user actions go: the shell's one dispatch function. A message travels in its box, made
// where the message is built.
using Dispatch = std::function<void(app::MessagePtr)>;

// A control's message, made anew each time the control is used; a control never holds a `Message`, only
// builds the kind it sends, in place.
using MessageFactory = std::function<app::Message()>;
using ValueMessage = std::function<app::Message(std::int32_t)>;
using FloatMessage = std::function<app::Message(float)>;
// A text control's message: the control's whole text after an edit, in UTF-8.
using TextMessage = std::function<app::Message(std::string)>;

template <typename T>
MessageFactory message_of(T payload) {
  return [payload = std::move(payload)]() { return app::Message(std::in_place_type<T>, payload); };
}

// The message of a payload whose one field is the control's value (a text, a number).
template <typename T, typename Value>
std::function<app::Message(Value)> value_message_of() {
  return [](Value value) { return app::Message(std::in_place_type<T>, T{std::move(value)}); };
}
template <typename T>
TextMessage text_message_of() {
  return value_message_of<T, std::string>();
}

// Sends the factory's message; nothing when either is empty.
void send_message(const Dispatch& dispatch, const MessageFactory& message);
void send_value_message(const Dispatch& dispatch, const ValueMessage& message, std::int32_t value);
void send_float_message(const Dispatch& dispatch, const FloatMessage& message, float value);
void send_text_message(const Dispatch& dispatch, const TextMessage& message, std::string text);
// Sends a message built by app::make_message, for senders that are not controls.
void send_boxed_message(const Dispatch& dispatch, app::MessagePtr message);

}  // namespace kavelo::desktop
