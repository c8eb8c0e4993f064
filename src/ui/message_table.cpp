#include "ui/message_table.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "archive/block_headers.h"
#include "fs/crc32.h"
#include "fs/disk_file.h"
#include "fs/messages.h"
#include "fs/paths.h"
#include "fs/strings.h"

MessageTable message_table;

namespace {

// The marker is "**" followed by this tail. The two asterisks are compared on their own, so the
// program's image never holds the whole marker and the scan cannot find its own constant.
const char marker_tail_text[] = "*messages**";
constexpr int TABLE_MARKER_SIZE = 13;
constexpr int SCAN_BLOCK = 8192;
constexpr int SCAN_OVERLAP = 16;
constexpr int SCAN_BLOCKS = 64;
constexpr char ENTRY_SEPARATOR = '\f';

bool is_table_marker(const uint8_t* p) {
  return p[0] == '*' && p[1] == '*' && memcmp(p + 2, marker_tail_text, TABLE_MARKER_SIZE - 2) == 0;
}

// The first six bytes of the archive marker: the table never lies behind the archive.
bool is_archive_start(const uint8_t* p) {
  return p[0] == MARKER_HEAD && memcmp(p + 1, marker_tail, 5) == 0;
}

// Offset of the table marker in the first 64 blocks before any archive marker, or -1.
int64_t find_table(DiskFile& file) {
  uint8_t block[SCAN_BLOCK];
  int64_t block_position = 0;
  for (int blocks = 0; blocks < SCAN_BLOCKS; blocks++) {
    file.seek(0, block_position);
    int count = file.read(block, SCAN_BLOCK);
    if (count < SCAN_OVERLAP) return -1;
    for (int i = 0; i <= count - SCAN_OVERLAP; i++) {
      if (is_table_marker(block + i)) return block_position + i;
      if (is_archive_start(block + i)) return -1;
    }
    block_position += count - SCAN_OVERLAP;
  }
  return -1;
}

// Escapes become their characters; raw line ends become form feeds that separate entries.
int decode_table(char* text, int length) {
  int out = 0;
  for (int i = 0; i < length && text[i] != 0; i++) {
    char c = text[i];
    if (c == '\\' && i + 1 < length) {
      char next = text[i + 1];
      const char* escapes = "nrt\"\\";
      const char* values = "\n\r\t\"\\";
      const char* found = next != 0 ? strchr(escapes, next) : nullptr;
      if (found != nullptr) {
        text[out++] = values[found - escapes];
        i++;
        continue;
      }
    }
    text[out++] = (c == '\r' || c == '\n') ? ENTRY_SEPARATOR : c;
  }
  text[out] = 0;
  return out;
}

// Collects the conversions of a printf-style format ("%-5s" gives "s", "%lu" gives "lu"), so a
// translation that would read its arguments differently is never used.
void conversions(const char* format_text, char* out, size_t size) {
  size_t n = 0;
  for (const char* p = format_text; *p != 0; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    while (*p != 0 && strchr("-+ #0", *p) != nullptr) p++;
    while (*p != 0 && (strchr("0123456789.*", *p) != nullptr)) {
      if (*p == '*' && n + 1 < size) out[n++] = '*';
      p++;
    }
    while (*p != 0 && strchr("hlLqjztI6432", *p) != nullptr) {
      if (n + 1 < size) out[n++] = *p;
      p++;
    }
    if (*p == 0) {
      if (n + 1 < size) out[n++] = '!';  // a dangling "%" counts as a conversion of its own
      break;
    }
    if (n + 1 < size) out[n++] = *p;
  }
  out[n] = 0;
}

bool same_conversions(const char* a, const char* b) {
  char ca[64], cb[64];
  conversions(a, ca, sizeof(ca));
  conversions(b, cb, sizeof(cb));
  return strcmp(ca, cb) == 0;
}

void copy_source(char* destination, size_t capacity, const char* source) {
  if (destination != source) copy_cut(destination, source, capacity);
  else if (strlen(destination) >= capacity) destination[capacity - 1] = 0;
}

}  // namespace

void translation_key(char key[9], const char* source, const char* context, TranslationKind kind) {
  char prefix = kind == KIND_MESSAGE ? 's' : '$';
  uint32_t crc = crc32_update(0xFFFFFFFFu, &prefix, 1);
  if (context != nullptr) crc = crc32_update(crc, context, strlen(context));
  crc = crc32_update(crc, source, strlen(source));
  format(key, "%08x", ~crc);
}

void load_message_table(MessageTable& table, const char* file_name) {
  free_message_table(table);
  char path[NAME_SIZE];
  if (strchr(file_name, '\\') == nullptr) {
    // A bare name is looked for beside the program, never in the current folder.
    char program[NAME_SIZE];
    program_file_name(program, sizeof(program));
    dir_part(program, path, sizeof(path));
    size_t length = strlen(path);
    copy_cut(path + length, file_name, sizeof(path) - length);
  } else {
    copy_cut(path, file_name, sizeof(path));
  }

  DiskFile file;
  if (file.open(nullptr, path)) {
    int64_t start = find_table(file);
    if (start >= 0) {
      char* text = static_cast<char*>(malloc(TABLE_TEXT_LIMIT + 1024));
      if (text != nullptr) {
        file.seek(0, start);
        int count = file.read(text, TABLE_TEXT_LIMIT);
        table.table_text = text;
        table.table_size = decode_table(text, count > 0 ? count : 0);
      }
    }
    file.close();
  }

  char direction[8];
  translate_text(table, direction, sizeof(direction), "LTR", "LTR", KIND_DIALOG);
  table.right_to_left = has_dialog_resource("RTL") || strcmp(direction, "RTL") == 0;
}

void free_message_table(MessageTable& table) {
  free(table.table_text);
  table.table_text = nullptr;
  table.table_size = 0;
}

void translate_text(const MessageTable& table, char* destination, size_t capacity,
                    const char* source, const char* context, TranslationKind kind) {
  if (capacity == 0) return;
  if (table.table_text == nullptr) {
    copy_source(destination, capacity, source);
    return;
  }
  char key[9];
  translation_key(key, source, context, kind);

  size_t limit = kind == KIND_MESSAGE ? MESSAGE_TEXT_LIMIT : WINDOW_TEXT_LIMIT;
  const char* text = table.table_text;
  const char* end = text + table.table_size;
  for (const char* entry = text; entry < end;) {
    const char* line_end = static_cast<const char*>(memchr(entry, ENTRY_SEPARATOR, end - entry));
    bool last_line = line_end == nullptr;
    if (last_line) line_end = end;
    if (line_end - entry >= 10 && memcmp(entry, key, 8) == 0 && entry[8] == '=' && entry[9] == '"') {
      // The text runs to the last quote of the line, so it may hold quotes itself.
      const char* first = entry + 10;
      const char* last = line_end;
      while (last > first && last[-1] != '"') last--;
      if (last > first) last--;
      else last = line_end;  // no closing quote: the rest of the line
      size_t length = static_cast<size_t>(last - first);
      if (last_line && length > MESSAGE_TEXT_LIMIT) length = MESSAGE_TEXT_LIMIT;
      if (length > limit) length = limit;
      if (length > capacity - 1) length = capacity - 1;
      char translated[WINDOW_TEXT_LIMIT + 1];
      memcpy(translated, first, length);
      translated[length] = 0;
      if (!same_conversions(source, translated)) break;
      memcpy(destination, translated, length + 1);
      return;
    }
    entry = line_end + 1;
  }
  copy_source(destination, capacity, source);
}
