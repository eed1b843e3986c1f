#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

void send_message(const Dispatch& dispatch, const MessageFactory& message) {
  if (dispatch && message) dispatch(message());
}

void send_value_message(const Dispatch& dispatch, const ValueMessage& message, std::int32_t value) {
  if (dispatch && message) dispatch(message(value));
}

}  // namespace kavelo::desktop
