// Copying, moving and destroying a message: one switch over every kind each, compiled here alone.
#include "kavelo/app/messages/message.hpp"

#include <variant>

#include "kavelo/app/update/task.hpp"

namespace kavelo::app {

// A default message holds a real kind, so there is no empty state for the switches to handle.
Message::Message() : Message(std::in_place_type<msg::CursorMoved>) {}

Message::Message(const Message& other) { copy_from(other); }

// The source keeps its kind and a moved-from payload, which its own destructor still destroys.
Message::Message(Message&& other) noexcept { move_from(other); }

Message& Message::operator=(const Message& other) {
  if (this == &other) return *this;
  // Copied first, so a copy that throws leaves this message as it was.
  Message copy(other);
  return *this = std::move(copy);
}

Message& Message::operator=(Message&& other) noexcept {
  // Without this check, destroy would end the very payload that move_from is about to read.
  if (this == &other) return *this;
  destroy();
  move_from(other);
  return *this;
}

Message::~Message() { destroy(); }

// Leaves index_ as it was, so a caller must build a new payload at once or be ending the message
// itself.
void Message::destroy() noexcept {
  switch (static_cast<MessageKind>(index_)) {
#define KAVELO_MESSAGE_DESTROY(Name)  \
  case MessageKind::Name:             \
    std::destroy_at(&unchecked<msg::Name>()); \
    break;
    KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_DESTROY)
#undef KAVELO_MESSAGE_DESTROY
  }
}

void Message::copy_from(const Message& other) {
  switch (static_cast<MessageKind>(other.index_)) {
#define KAVELO_MESSAGE_COPY(Name)                                                     \
  case MessageKind::Name:                                                             \
    ::new (static_cast<void*>(storage_)) msg::Name(other.unchecked<msg::Name>());     \
    break;
    KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_COPY)
#undef KAVELO_MESSAGE_COPY
  }
  // Set once the payload exists, so the index names what the storage holds.
  index_ = other.index_;
}

// Builds into raw storage: an old payload has to be destroyed first, as move assignment does.
void Message::move_from(Message& other) noexcept {
  switch (static_cast<MessageKind>(other.index_)) {
#define KAVELO_MESSAGE_MOVE(Name)                                                                \
  case MessageKind::Name:                                                                        \
    ::new (static_cast<void*>(storage_)) msg::Name(std::move(other).unchecked<msg::Name>());     \
    break;
    KAVELO_MESSAGE_KINDS(KAVELO_MESSAGE_MOVE)
#undef KAVELO_MESSAGE_MOVE
  }
  index_ = other.index_;
}

void throw_wrong_message_kind() { throw std::bad_variant_access(); }

// The message must come from new; a null pointer does nothing.
void MessageDeleter::operator()(Message* message) const noexcept { delete message; }

}  // namespace kavelo::app
