/*
 * Builds the next volume name in a work copy and writes it back only when that succeeds. The
 * numbered scheme increments the digit run that volume_number_end finds, carrying leftward and
 * inserting a '1' when the carry runs out of digits. The old scheme counts in the two characters
 * after the extension's first one.
 */
#include "archive/volume_names.h"

#include <string.h>

#include "fs/paths.h"
#include "fs/strings.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr char AFTER_NINE = '9' + 1;

// Inserts c before position at, when one more character fits.
bool insert_char(char* name, char* at, char c) {
  size_t length = strlen(name);
  if (length + 1 >= NAME_SIZE) return false;
  memmove(at + 1, at, length - static_cast<size_t>(at - name) + 1);
  *at = c;
  return true;
}

bool next_numbered_part(char* name) {
  char* p = const_cast<char*>(volume_number_end(name));
  if (!is_digit(*p)) return false;
  ++*p;
  // Decimal carry: "part19" becomes "part20", while "part9" runs out of digits and gets a '1'
  // inserted before the '0', giving "part10".
  while (*p == AFTER_NINE) {
    *p = '0';
    if (p > name && is_digit(p[-1])) {
      --p;
      ++*p;
      continue;
    }
    return insert_char(name, p, '1');
  }
  return true;
}

void next_old_name(char* dot) {
  if (dot[1] != 0 && is_digit(dot[2]) && is_digit(dot[3])) {
    char* p = dot + 3;
    ++*p;
    // Carry through the two digits: ".z09" gives ".z10"; when the carry reaches the character
    // right after the dot, that character becomes 'A', so ".999" gives ".A00".
    while (*p == AFTER_NINE) {
      if (p[-1] == '.') {
        *p = 'A';
        return;
      }
      *p = '0';
      --p;
      ++*p;
    }
    return;
  }
  // "a.zub" -> "a.z00": the first character after the dot stays.
  dot[2] = '0';
  dot[3] = '0';
  dot[4] = 0;
}

}  // namespace

const char* volume_number_end(const char* name) {
  const char* e = name + strlen(name);
  while (e > name && !is_digit(e[-1])) e--;
  if (e == name) return name;
  e--;  // the last digit
  const char* b = e;
  while (b > name && is_digit(b[-1])) b--;
  const char* first_dot = strchr(name_part(name), '.');
  // A digit in the text between the last run and the '.' before it makes that earlier digit the
  // number: in "a.part1of3.zub" it is the '1', not the '3', unless that digit lies before the file
  // name's first dot.
  for (const char* d = b - 1; d >= name && *d != '.'; d--) {
    if (is_digit(*d)) return first_dot != nullptr && d > first_dot ? d : e;
  }
  return e;
}

bool next_volume_name(char* name, bool old_scheme) {
  char work[NAME_SIZE];
  copy_cut(work, name, sizeof(work));
  const char* found = extension(work);
  if (found == nullptr) {
    if (strlen(work) + 4 >= sizeof(work)) return false;
    append_cut(work, ".zub", sizeof(work));
    found = extension(work);
  }
  char* dot = work + (found - work);
  if (dot[1] == 0 || compare_nocase(dot + 1, "exe") == 0 || compare_nocase(dot + 1, "sfx") == 0) {
    if (static_cast<size_t>(dot + 4 - work) >= sizeof(work)) return false;
    copy_cut(dot + 1, "zub", 4);
  }
  // The old scheme needs room for three characters after the dot.
  if (old_scheme && static_cast<size_t>(dot + 4 - work) >= sizeof(work)) return false;
  if (old_scheme)
    next_old_name(dot);
  else if (!next_numbered_part(work))
    return false;
  copy_cut(name, work, NAME_SIZE);
  return true;
}
