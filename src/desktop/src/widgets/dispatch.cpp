#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

void send_message(const Dispatch& dispatch, const MessageFactory& message) {
  if (dispatch && message) dispatch(message());
}

void send_value_message(const Dispatch& dispatch, const ValueMessage& message, std::int32_t value) {
  if (dispatch && message) dispatch(message(value));
}

void send_float_message(const Dispatch& dispatch, const FloatMessage& message, float value) {
  if (dispatch && message) dispatch(message(value));
}

void send_text_message(const Dispatch& dispatch, const TextMessage& message, std::string text) {
  if (dispatch && message) dispatch(message(std::move(text)));
}

}  // namespace kavelo::desktop
