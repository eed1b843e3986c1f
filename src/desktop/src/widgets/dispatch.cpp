/*
 * Builds a heap-allocated message from a factory, with the widget's value where there is one, and
 * hands its ownership to the dispatch function. If the dispatch or the factory is empty, nothing
 * is built or sent, so widgets can call these without checking first.
 */
#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

// Each factory's message is made straight into its box (no move), and only the box changes
// hands.

void send_message(const Dispatch& dispatch, const MessageFactory& message) {
  if (dispatch && message) dispatch(app::MessagePtr(new app::Message(message())));
}

void send_value_message(const Dispatch& dispatch, const ValueMessage& message, std::int32_t value) {
  if (dispatch && message) dispatch(app::MessagePtr(new app::Message(message(value))));
}

void send_float_message(const Dispatch& dispatch, const FloatMessage& message, float value) {
  if (dispatch && message) dispatch(app::MessagePtr(new app::Message(message(value))));
}

void send_text_message(const Dispatch& dispatch, const TextMessage& message, std::string text) {
  if (dispatch && message) dispatch(app::MessagePtr(new app::Message(message(std::move(text)))));
}

// For messages that are already built; a null box is dropped.
void send_boxed_message(const Dispatch& dispatch, app::MessagePtr message) {
  if (dispatch && message) dispatch(std::move(message));
}

}  // namespace kavelo::desktop
