// create_output and resolve_short_name_clash: what happens between "this entry is to be
// written" and an open output file.
#include "extract/output_file.h"

#include <string.h>

#include "fs/directories.h"
#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/os.h"
#include "fs/paths.h"
#include "fs/strings.h"
#include "fs/user_interface.h"

namespace {

// A replace dialog that could not be shown leaves no answer; after this many the existing
// file is kept, as with "No".
constexpr int UNANSWERED_LIMIT = 3;

constexpr int SPARE_NAME_LIMIT = 10000;
constexpr int SPARE_NAME_STEP = 123;

// name with its name part replaced by part, into out (1024 bytes).
void replace_name_part(const char* name, const char* part, char* out) {
  size_t folder = static_cast<size_t>(name_part(name) - name);
  if (folder >= static_cast<size_t>(NAME_SIZE)) folder = NAME_SIZE - 1;
  memmove(out, name, folder);
  copy_cut(out + folder, part, NAME_SIZE - folder);
}

// A typed name without a folder keeps the old folder; one with a folder replaces the whole name.
void apply_typed_name(char* name, const char* typed) {
  char renamed[NAME_SIZE];
  if (name_part(typed) == typed) {
    replace_name_part(name, typed, renamed);
  } else {
    copy_cut(renamed, typed, NAME_SIZE);
  }
  copy_cut(name, renamed, NAME_SIZE);
}

}  // namespace

bool create_output(DiskFile* file, char* name, char16_t* wide, uint32_t mtime_dos, int64_t size,
                   bool* skipped) {
  *skipped = false;
  bool clash_checked = false;
  int unanswered = 0;
  while (file_exists(name, wide)) {
    if (!clash_checked) {
      clash_checked = true;
      if (resolve_short_name_clash(name, wide)) continue;
    }
    char typed[NAME_SIZE];
    copy_cut(typed, name, NAME_SIZE);
    char answer = user_interface().ask_replace(typed, static_cast<uint32_t>(size), mtime_dos);
    if (answer == 'Y') break;
    if (answer == 'R') {
      apply_typed_name(name, typed);
      if (wide != nullptr) wide[0] = 0;  // from here on the narrow name is used
      continue;
    }
    if (answer == 'C') {
      fatal_exit(EXIT_USER_BREAK);  // returns only before the reporter is armed
      *skipped = true;
      return false;
    }
    if (answer == 'N' || ++unanswered >= UNANSWERED_LIMIT) {
      *skipped = true;
      return false;
    }
  }

  if (file != nullptr && file->create(name, wide)) return true;
  // A read-only file is in the way, or a parent folder is missing.
  clear_attributes(name, wide);
  create_path(name, wide, true);
  if (file != nullptr) return file->create(name, wide);
  return delete_file(name, wide);
}

bool resolve_short_name_clash(const char* name, const char16_t* wide) {
  FindEntry found;
  if (!find_one(name, wide, found)) return false;
  const char* long_part = name_part(found.name);
  if (long_part[0] == 0 || found.short_name[0] == 0) return false;
  // The file has no separate short name, or name is its own long name.
  if (compare_nocase(long_part, found.short_name) == 0) return false;
  if (compare_nocase(name_part(name), found.short_name) != 0) return false;

  char spare[NAME_SIZE];
  bool have_spare = false;
  for (int i = 0; i < SPARE_NAME_LIMIT && !have_spare; i += SPARE_NAME_STEP) {
    char part[32];
    format(part, "rtmp%d", i);
    replace_name_part(name, part, spare);
    have_spare = !file_exists(spare, nullptr);
  }
  if (!have_spare) return false;

  char long_name[NAME_SIZE];
  replace_name_part(name, long_part, long_name);
  if (!os::move_file(long_name, spare)) return false;

  // While name is free, a file of that name takes the old short name, so the file renamed back
  // gets another one.
  DiskFile placeholder;
  placeholder.report_errors = false;
  bool placeholder_made = !file_exists(name, nullptr) && placeholder.create(name);
  os::move_file(spare, long_name);
  if (placeholder_made) placeholder.close_and_delete();
  return true;
}
