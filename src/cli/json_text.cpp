// JSON strings and times.
#include "cli/json_text.h"

#include "fs/buffer.h"
#include "fs/strings.h"

void write_json_string(FILE* out, const char16_t* text, size_t units) {
  ByteBuffer utf8;
  // Each UTF-16 unit gives at most three UTF-8 bytes (a surrogate pair's two units give four), so
  // units * 3 plus a terminator always fits.
  utf8.resize(units * 3 + 1);
  const size_t length = encode_utf8(text, units, reinterpret_cast<char*>(utf8.data()));
  fputc('"', out);
  for (size_t i = 0; i < length; i++) {
    const uint8_t c = utf8.data()[i];
    switch (c) {
      case '"': fputs("\\\"", out); break;
      case '\\': fputs("\\\\", out); break;
      case '\n': fputs("\\n", out); break;
      case '\r': fputs("\\r", out); break;
      case '\t': fputs("\\t", out); break;
      default:
        if (c < 0x20) fprintf(out, "\\u%04x", c);
        else fputc(c, out);
    }
  }
  fputc('"', out);
}

void write_json_time(FILE* out, const TimeRecord& t) {
  // A year of 0 marks a time that is not set.
  if (t.year == 0) {
    fputs("null", out);
    return;
  }
  fprintf(out, "\"%04d-%02d-%02dT%02d:%02d:%02d.%07d\"", t.year, t.month, t.day, t.hour, t.minute, t.second,
          t.ticks);
}
