// The translation table that may sit in the program file between the image and the archive.
// Each entry is keyed by the CRC-32 of the English text, so no list of numbers is needed.
#pragma once

#include <stddef.h>

enum TranslationKind { KIND_MESSAGE = 0, KIND_DIALOG = 1 };

struct MessageTable {
  char* table_text;  // decoded, entries separated by form feeds; null without a table
  int table_size;
  bool right_to_left;
};

extern MessageTable message_table;  // the program's own, loaded once at start-up

constexpr int TABLE_TEXT_LIMIT = 65536;
constexpr int MESSAGE_TEXT_LIMIT = 255;
constexpr int WINDOW_TEXT_LIMIT = 1023;

// Finds and decodes the table in file_name (taken relative to the program's folder when it has
// no backslash) and decides the reading direction.
void load_message_table(MessageTable& table, const char* file_name);
void free_message_table(MessageTable& table);
// Writes the translation of source (or source itself) to destination, at most capacity - 1
// bytes and a terminator. destination and source may be the same buffer; context may be null.
void translate_text(const MessageTable& table, char* destination, size_t capacity,
                    const char* source, const char* context, TranslationKind kind);
// The key of a text: eight lowercase hex digits and a terminator.
void translation_key(char key[9], const char* source, const char* context, TranslationKind kind);
