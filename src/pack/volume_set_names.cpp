// Volume set names. Only the first name is made here; the rest come from next_volume_name, the
// reader's own rule, so a set is always named the way it will be looked for.
#include "pack/volume_set_names.h"

#include <stddef.h>
#include <string.h>

#include "archive/volume_names.h"
#include "fs/directories.h"
#include "fs/paths.h"
#include "fs/strings.h"

namespace {

const char PART[] = ".part";
constexpr size_t PART_LENGTH = sizeof(PART) - 1;
constexpr int MAX_DIGITS = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// stem ".part" number extension, the number in digits places.
bool compose(char* out, const char* stem, size_t stem_length, unsigned number, int digits, const char* ext) {
  char figures[MAX_DIGITS + 1];
  int count = 0;
  for (unsigned rest = number; count < MAX_DIGITS && (rest > 0 || count < digits); rest /= 10) count++;
  figures[count] = 0;
  for (int i = count - 1; i >= 0; i--, number /= 10) figures[i] = static_cast<char>('0' + number % 10);
  if (stem_length + PART_LENGTH + strlen(figures) + strlen(ext) >= NAME_SIZE) return false;
  memcpy(out, stem, stem_length);
  out[stem_length] = 0;
  append_cut(out, PART, NAME_SIZE);
  append_cut(out, figures, NAME_SIZE);
  append_cut(out, ext, NAME_SIZE);
  return true;
}

// The numbered name of volume number from the archive name: its stem without a ".partN" it
// already has, and its extension (".zub" when it has none).
bool numbered_name(const char* archive, unsigned number, int digits, char* out) {
  const char* ext = extension(archive);
  const char* stem_end = ext != nullptr ? ext : archive + strlen(archive);
  const char* start = name_part(archive);
  const char* p = stem_end;
  while (p > start && is_digit(p[-1])) p--;
  if (p < stem_end && p - start >= static_cast<ptrdiff_t>(PART_LENGTH) &&
      compare_nocase_n(p - PART_LENGTH, PART, PART_LENGTH) == 0) {
    stem_end = p - PART_LENGTH;
  }
  return compose(out, archive, static_cast<size_t>(stem_end - archive), number, digits, ext != nullptr ? ext : ".zub");
}

}  // namespace

int volume_number_digits(int count) {
  int digits = 1;
  for (int rest = count; rest >= 10; rest /= 10) digits++;
  return digits;
}

bool first_volume_name(const char* archive, bool old_scheme, int digits, char* out) {
  if (strlen(archive) >= NAME_SIZE || archive[0] == 0) return false;
  if (old_scheme) {
    copy_cut(out, archive, NAME_SIZE);
    return true;
  }
  return numbered_name(archive, 1, digits, out);
}

bool numbered_names_follow(const char* first, int digits) {
  char next[NAME_SIZE], expected[NAME_SIZE];
  copy_cut(next, first, NAME_SIZE);
  if (!next_volume_name(next, false) || !numbered_name(first, 2, digits, expected)) return false;
  // The second volume of an installer is no program: next_volume_name makes ".exe" ".zub".
  const char* ext = extension(expected);
  if (ext != nullptr && (compare_nocase(ext, ".exe") == 0 || compare_nocase(ext, ".sfx") == 0)) {
    copy_cut(expected + (ext - expected), ".zub", 5);
  }
  return strcmp(next, expected) == 0;
}

bool volume_work_name(const char* archive, char* out) {
  for (unsigned n = 0; n < 100; n++) {
    char suffix[16];
    if (n == 0) {
      copy_cut(suffix, ".tmp", sizeof suffix);
    } else {
      format(suffix, ".%u.tmp", n);
    }
    if (strlen(archive) + strlen(suffix) >= NAME_SIZE) return false;
    copy_cut(out, archive, NAME_SIZE);
    append_cut(out, suffix, NAME_SIZE);
    if (!file_exists(out, nullptr)) return true;
  }
  return false;
}
