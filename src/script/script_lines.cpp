// Reading the script: one line at a time, names and values, parameters, question escapes.
#include "script/script_lines.h"

#include <string.h>

#include "fs/buffer.h"
#include "fs/os.h"
#include "fs/strings.h"

namespace {

// Expands the %name% references of text into out (size bytes), cut to size - 1 bytes. A result
// that does not fit is expanded again in a buffer of its own size and then cut, because the
// system leaves the short buffer undefined; a failed expansion keeps the text as written.
void expand_environment(const char* text, char* out, size_t size) {
  uint32_t needed = os::expand_environment_strings(text, out, static_cast<uint32_t>(size));
  if (needed != 0 && needed <= size) {
    out[size - 1] = 0;
    return;
  }
  if (needed != 0) {
    ByteBuffer whole;
    whole.resize(needed);
    char* expanded = reinterpret_cast<char*>(whole.data());
    uint32_t again = os::expand_environment_strings(text, expanded, needed);
    if (again != 0 && again <= needed) {
      expanded[needed - 1] = 0;
      copy_cut(out, expanded, size);
      return;
    }
  }
  copy_cut(out, text, size);
}

}  // namespace

const char* read_script_line(const char* position, ScriptLine& line, bool plain) {
  line.name[0] = 0;
  line.value[0] = 0;
  line.has_value = false;
  line.cut = false;
  if (position == nullptr || *position == 0) return nullptr;

  const char* p = position;
  size_t length = 0;
  size_t value_start = 0;
  while (*p != 0 && *p != '\r' && *p != '\n') {
    if (!plain && *p == '=' && !line.has_value) {  // the first "=" is not stored
      line.has_value = true;
      value_start = length;
      p++;
      continue;
    }
    if (length == SCRIPT_LINE_SIZE - 1) {
      line.cut = true;
      break;
    }
    line.name[length++] = *p++;
  }
  line.name[length] = 0;
  if (!line.cut) {
    if (*p == '\r') {
      p++;
      if (*p == '\n') p++;
    } else if (*p == '\n') {
      p++;
    }
  }

  if (line.has_value) {
    expand_environment(line.name + value_start, line.value, SCRIPT_LINE_SIZE);
    line.name[value_start] = 0;
  }
  return p;
}

const char* split_parameter(const char* position, char* out, size_t size) {
  size_t length = 0;
  if (size > 0) out[0] = 0;
  if (position == nullptr || *position == 0) return nullptr;

  auto put = [&](char c) {
    if (length + 1 < size) out[length++] = c;
  };
  const char* p = position;
  if (p[0] == '"' && p[1] == '"' && (p[2] == ',' || p[2] == 0)) {
    p += 2;  // an empty quoted parameter
  } else {
    bool quoted = false;
    while (*p != 0 && (quoted || *p != ',')) {
      if (*p == '"') {
        if (p[1] == '"') {  // a doubled quote stands for one
          put('"');
          p += 2;
          continue;
        }
        // A quote opens a quoted stretch only when a closing one follows somewhere later.
        if (quoted || strchr(p + 1, '"') != nullptr) {
          quoted = !quoted;
          p++;
          continue;
        }
      }
      put(*p++);
    }
  }
  if (size > 0) out[length] = 0;
  if (*p == 0) return nullptr;
  p++;  // the comma
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

void unescape_question(char* text) {
  char* out = text;
  const char* p = text;
  while (*p != 0) {
    if (p[0] == '\\' && (p[1] == 'n' || p[1] == '\\')) {
      *out++ = p[1] == 'n' ? '\n' : '\\';
      p += 2;
      continue;
    }
    // A trail byte may look like a backslash: double-byte characters move whole.
    const char* next = next_char(ansi_lead_bytes, p);
    while (p < next) *out++ = *p++;
  }
  *out = 0;
}
