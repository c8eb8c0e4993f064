#include "fs/messages.h"

#include <string.h>

#include "ui/message_table.h"

namespace {
constexpr int ROTATING_BUFFERS = 8;
char message_buffers[ROTATING_BUFFERS][256];
int next_buffer;
}  // namespace

const char* get_message_text(int number) {
  char* text = message_buffers[next_buffer];
  next_buffer = (next_buffer + 1) % ROTATING_BUFFERS;
  memset(text, 0, sizeof(message_buffers[0]));
  load_string(number, text, sizeof(message_buffers[0]));
  // An empty text is translated too: a table may supply numbers the string table lacks.
  translate_text(message_table, text, sizeof(message_buffers[0]), text, nullptr, KIND_MESSAGE);
  return text;
}
