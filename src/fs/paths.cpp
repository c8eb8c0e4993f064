// Path operations: splitting, roots, version suffixes, safe relative paths for
// archive names, valid names and reserved device names. Narrow walks marked character-wise use
// the ANSI lead-byte table.
#include "fs/paths.h"

#include <string.h>

#include "fs/os.h"
#include "fs/strings.h"

namespace {

bool is_separator_unit(char16_t c) { return c == '\\' || c == '/'; }

// One character on, for the character-wise walks; the wide form walks units.
const char* step(const char* p) { return next_char(ansi_lead_bytes, p); }
const char16_t* step(const char16_t* p) { return p + 1; }

bool is_invalid_name_char(uint8_t c) { return c != 0 && strchr("?*<>|\"", c) != nullptr; }

}  // namespace

bool is_separator(int c) { return c == '\\' || c == '/'; }

const char* name_part(const char* path) {
  const char* name = path;
  bool has_separator = false;
  for (const char* p = path; *p != 0; p = step(p)) {
    if (is_separator(*p)) {
      name = p + 1;
      has_separator = true;
    }
  }
  if (!has_separator && path[0] != 0 && path[1] == ':' &&
      !(ansi_lead_bytes.multi_byte && ansi_lead_bytes.lead[static_cast<uint8_t>(path[0])])) {
    return path + 2;
  }
  return name;
}

const char16_t* name_part_wide(const char16_t* path) {
  const char16_t* name = path;
  bool has_separator = false;
  for (const char16_t* p = path; *p != 0; p++) {
    if (is_separator_unit(*p)) {
      name = p + 1;
      has_separator = true;
    }
  }
  if (!has_separator && path[0] != 0 && path[1] == ':') return path + 2;
  return name;
}

const char* last_char(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != 0; p = step(p)) last = p;
  return last;
}

const char* extension(const char* path) {
  return find_last_char(ansi_lead_bytes, name_part(path), '.');
}

bool has_extension(const char* path, const char* ext) {
  const char* dot = extension(path);
  return dot != nullptr && compare_nocase(dot + 1, ext) == 0;
}

void dir_part(const char* path, char* out, size_t size) {
  if (size == 0) return;
  size_t length = static_cast<size_t>(name_part(path) - path);
  if (length > size - 1) length = size - 1;
  memmove(out, path, length);
  out[length] = 0;
}

void strip_name(char* path) {
  char* name = name_part(path);
  size_t offset = static_cast<size_t>(name - path);
  // Keep the separator of a root: "\file" -> "\", "D:\file" -> "D:\", "D:file" -> "D:".
  if (offset < 2 || (path[1] == ':' && offset < 4)) {
    *name = 0;
  } else {
    name[-1] = 0;
  }
}

void ensure_trailing_backslash(char* path) {
  size_t length = strlen(path);
  if (length > 0 && *last_char(path) == '\\') return;
  if (length + 1 >= NAME_SIZE) return;
  path[length] = '\\';
  path[length + 1] = 0;
}

bool is_drive_path(const char* path) {
  unsigned char letter = upper_char(static_cast<unsigned char>(path[0]));
  return letter >= 'A' && letter <= 'Z' && path[1] == ':';
}

void root_of(const char* path, char* out) {
  out[0] = 0;
  if (is_drive_path(path)) {
    out[0] = path[0];
    out[1] = ':';
    out[2] = '\\';
    out[3] = 0;
    return;
  }
  if (!is_separator(path[0]) || !is_separator(path[1])) return;
  const char* server_end = path + 2;
  while (*server_end != 0 && !is_separator(*server_end)) server_end = step(server_end);
  if (*server_end == 0) return;  // no separator after the server name
  const char* share_end = server_end + 1;
  while (*share_end != 0 && !is_separator(*share_end)) share_end = step(share_end);
  size_t length = *share_end != 0 ? static_cast<size_t>(share_end + 1 - path) : strlen(path);
  copy_cut(out, path, length + 1 < NAME_SIZE ? length + 1 : NAME_SIZE);
}

bool has_wildcards(const char* narrow, const char16_t* wide) {
  if (wide != nullptr && wide[0] != 0) {
    for (const char16_t* p = wide; *p != 0; p++) {
      if (*p == '*' || *p == '?') return true;
    }
    return false;
  }
  if (narrow == nullptr) return false;
  for (const char* p = narrow; *p != 0; p = step(p)) {
    if (*p == '*' || *p == '?') return true;
  }
  return false;
}

void slashes_to_backslashes(char* src, char* dst, size_t size) {
  if (dst == nullptr) {
    for (char* p = src; *p != 0; p = next_char(ansi_lead_bytes, p)) {
      if (*p == '/') *p = '\\';
    }
    return;
  }
  if (size == 0) return;
  size_t length = strlen(src);
  if (length >= size) {
    dst[0] = 0;
    return;
  }
  memmove(dst, src, length + 1);
  for (char* p = dst; *p != 0; p = next_char(ansi_lead_bytes, p)) {
    if (*p == '/') *p = '\\';
  }
}

unsigned version_suffix(char* narrow, char16_t* wide, bool strip) {
  unsigned version = 0;
  if (narrow != nullptr) {
    char* semicolon = const_cast<char*>(find_last_char(ansi_lead_bytes, narrow, ';'));
    if (semicolon != nullptr) {
      version = parse_decimal(semicolon + 1);
      if (strip) *semicolon = 0;
    }
  }
  if (wide != nullptr) {
    char16_t* semicolon = nullptr;
    for (char16_t* p = wide; *p != 0; p++) {
      if (*p == ';') semicolon = p;
    }
    if (semicolon != nullptr) {
      if (version == 0) {
        for (const char16_t* p = semicolon + 1; *p >= '0' && *p <= '9'; p++) {
          version = version * 10 + (*p - '0');
        }
      }
      if (strip) *semicolon = 0;
    }
  }
  return version;
}

// --- Safe relative paths ----------------------------------------------------------------------
//
// The rule: the result never holds a component that names the destination
// or a folder above it. Windows strips trailing dots and spaces from names, so "..", ".. ",
// "...", ". ." and " " all name the current or the parent folder; the text before a stream
// colon counts as the name. Every non-empty component made only of dots and spaces (before any
// colon) is therefore dangerous, and the result starts after the last dangerous component; a
// name whose last component is dangerous gives an empty result, which the caller refuses. The
// walk is by bytes: a trail byte of a double-byte character is never a dot or a space, so
// every dangerous component of the character-wise name is found (a trail byte with the value
// of "\" can only split components further, which cuts more, never less).

namespace {

template <typename Char>
bool is_dot_like(const Char* begin, const Char* end) {
  const Char* p = begin;
  while (p < end && (*p == '.' || *p == ' ')) p++;
  return p > begin && (p == end || *p == ':');
}

// The position after the last dangerous component at or after p (p when there is none).
template <typename Char>
const Char* after_dot_like_components(const Char* p) {
  const Char* result = p;
  const Char* component = p;
  for (const Char* q = p;; q++) {
    if (*q == 0 || is_separator_unit(*q)) {
      if (is_dot_like(component, q)) result = *q == 0 ? q : q + 1;
      if (*q == 0) return result;
      component = q + 1;
    }
  }
}

// The prefix pass of make_safe_path: drive, server and share, leading separators and dots.
template <typename Char>
const Char* skip_root(const Char* p) {
  if (p[0] != 0 && p[1] == ':') p += 2;
  if (is_separator_unit(p[0]) && is_separator_unit(p[1])) {
    const Char* server_end = p + 2;
    while (*server_end != 0 && !is_separator_unit(*server_end)) server_end++;
    if (*server_end != 0) {
      const Char* share_end = server_end + 1;
      while (*share_end != 0 && !is_separator_unit(*share_end)) share_end++;
      if (*share_end != 0) p = share_end + 1;
    }
  }
  const Char* after_run = p;
  for (const Char* q = p; is_separator_unit(*q) || *q == '.'; q++) {
    if (is_separator_unit(*q)) after_run = q + 1;
  }
  return after_run;
}

template <typename Char>
const Char* safe_tail(const Char* name) {
  const Char* p = name;
  for (;;) {
    const Char* moved = skip_root(after_dot_like_components(p));
    if (moved == p) return p;
    p = moved;
  }
}

template <typename Char>
const Char* copy_safe_tail(const Char* name, Char* out) {
  const Char* tail = safe_tail(name);
  if (out == nullptr) return tail;
  size_t length = 0;
  while (tail[length] != 0 && length < NAME_SIZE - 1) length++;
  memmove(out, tail, length * sizeof(Char));  // out may be name itself
  out[length] = 0;
  return out;
}

}  // namespace

const char* make_safe_path(const char* name, char* out) { return copy_safe_tail(name, out); }

const char16_t* make_safe_path_wide(const char16_t* name, char16_t* out) {
  return copy_safe_tail(name, out);
}

// --- Reserved device names ------------------------------------------------------------------

namespace {

bool equal_ascii_nocase(const char16_t* text, const char* ascii, size_t length) {
  for (size_t i = 0; i < length; i++) {
    char16_t c = text[i];
    if (c >= 'a' && c <= 'z') c -= 0x20;
    if (c != static_cast<uint8_t>(ascii[i])) return false;
  }
  return true;
}

// Windows takes a component as a device when the text before its first dot or colon, with
// trailing spaces removed, is one of the reserved names; trailing dots and spaces of the
// whole component are ignored as well (they follow the first dot, or are spaces before it).
bool is_device_base(const char16_t* base, size_t length) {
  if (length == 3) {
    return equal_ascii_nocase(base, "CON", 3) || equal_ascii_nocase(base, "PRN", 3) ||
           equal_ascii_nocase(base, "AUX", 3) || equal_ascii_nocase(base, "NUL", 3);
  }
  if (length == 4 && (equal_ascii_nocase(base, "COM", 3) || equal_ascii_nocase(base, "LPT", 3))) {
    char16_t digit = base[3];
    // COM0 and LPT0 are listed as reserved too; the superscripts one to three are devices.
    return (digit >= '0' && digit <= '9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
  }
  if (length == 6) return equal_ascii_nocase(base, "CONIN$", 6);
  if (length == 7) return equal_ascii_nocase(base, "CONOUT$", 7);
  return false;
}

// Length of the part of a component that decides whether it is a device.
template <typename Char>
size_t device_base_length(const Char* begin, const Char* end) {
  const Char* stop = begin;
  while (stop < end && *stop != '.' && *stop != ':') stop++;
  while (stop > begin && stop[-1] == ' ') stop--;
  return static_cast<size_t>(stop - begin);
}

bool is_device_component(const char16_t* begin, const char16_t* end) {
  return is_device_base(begin, device_base_length(begin, end));
}

// The narrow base is converted, so that the test is the one Windows makes on its wide form.
// Dots, colons and spaces are never trail bytes, so the base is found byte by byte.
bool is_device_component(const char* begin, const char* end) {
  size_t length = device_base_length(begin, end);
  if (length < 3 || length > 7) return false;
  char16_t wide[8];
  int units = os::multibyte_to_wide(os::CP_ANSI, begin, static_cast<int>(length), wide, 8);
  return units > 0 && is_device_base(wide, static_cast<size_t>(units));
}

bool ends_component(char c) { return c == 0 || is_separator(c) || c == ':'; }
bool ends_component(char16_t c) { return c == 0 || is_separator_unit(c) || c == ':'; }

// The first device component of path (character-wise), or null; *end receives its end.
template <typename Char>
const Char* find_device_component(const Char* path, const Char** end) {
  const Char* component = path;
  for (const Char* p = path;; p = step(p)) {
    if (ends_component(*p)) {
      if (is_device_component(component, p)) {
        *end = p;
        return component;
      }
      if (*p == 0) return nullptr;
      component = p + 1;
    }
  }
}

}  // namespace

bool is_device_name(const char* component) {
  return is_device_component(component, component + strlen(component));
}

bool is_device_name_wide(const char16_t* component) {
  return is_device_component(component, component + wide_length(component));
}

bool path_has_device_name(const char* path) {
  const char* end;
  return find_device_component(path, &end) != nullptr;
}

bool path_has_device_name_wide(const char16_t* path) {
  const char16_t* end;
  return find_device_component(path, &end) != nullptr;
}

// --- Valid names ----------------------------------------------------------------------------

bool is_valid_name(const char* name) {
  if (name[0] == 0) return false;
  for (const char* p = name; *p != 0; p = step(p)) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (c == ':' && p - name >= 2) return false;
    if (c < 0x20 || is_invalid_name_char(c)) return false;
  }
  return !path_has_device_name(name);
}

void make_valid_name(char* name, bool strict) {
  for (char* p = name; *p != 0; p = next_char(ansi_lead_bytes, p)) {
    uint8_t c = static_cast<uint8_t>(*p);
    bool replace = strict ? c < 0x20 || is_invalid_name_char(c) : c == '?' || c == '*';
    if (replace || (c == ':' && p - name >= 2)) *p = '_';
  }
  if (!strict) return;
  // A device component gets "_" after its base ("aux.h" -> "aux_.h"); when the buffer has no
  // room left, the last character of the base becomes "_" instead.
  const char* search = name;
  const char* end;
  while (const char* device = find_device_component(search, &end)) {
    char* base_end = name + (device - name) + device_base_length(device, end);
    size_t length = strlen(name);
    if (length + 1 < static_cast<size_t>(NAME_SIZE)) {
      memmove(base_end + 1, base_end, strlen(base_end) + 1);
      *base_end = '_';
      search = base_end + 1;
    } else {
      base_end[-1] = '_';
      search = base_end;
    }
  }
}
