// zub l --json. One object: "archive" (its flags, the installer's offset and the comment) and
// "entries", one object per entry header. An entry split over volumes has one object per
// volume it has data in, marked split_before / split_after; packed_size counts that part, and
// the last part's crc32 is the whole file's.
#include <stdio.h>
#include <string.h>

#include "cli/json_text.h"
#include "cli/list_entries.h"
#include "extract/comment_reader.h"
#include "fs/error_reporter.h"
#include "fs/os.h"
#include "fs/strings.h"

namespace {

const char* json_bool(bool value) { return value ? "true" : "false"; }

// The comment as the engine reads it (ANSI text), or null when there is none or it fails.
void write_comment(ArchiveReader& reader) {
  ByteBuffer text;
  if (!reader.has_comment || !read_comment(reader, text)) {
    fputs("null", stdout);
    return;
  }
  WideBuffer wide;
  wide.resize(text.length() + 1);
  const int units = os::multibyte_to_wide(os::CP_ANSI, reinterpret_cast<const char*>(text.data()),
                                          static_cast<int>(text.length()), wide.data(),
                                          static_cast<int>(wide.length()));
  write_json_string(stdout, wide.data(), units > 0 ? static_cast<size_t>(units) : 0);
}

void write_archive(ArchiveReader& reader) {
  const uint16_t flags = reader.archive_header.head_flags;
  printf("{\"archive\": {\"sfx_offset\": %u, \"solid\": %s, \"volume\": %s, \"first_volume\": %s, "
         "\"new_volume_names\": %s, \"encrypted_headers\": %s, \"main_header_crc_ok\": %s, \"comment\": ",
         static_cast<unsigned>(reader.sfx_offset), json_bool((flags & MAIN_SOLID) != 0),
         json_bool((flags & MAIN_VOLUME) != 0), json_bool((flags & MAIN_FIRST_VOLUME) != 0),
         json_bool((flags & MAIN_NEW_NAMING) != 0), json_bool((flags & MAIN_ENCRYPTED_HEADERS) != 0),
         json_bool(reader.main_header_crc_ok));
  write_comment(reader);
  fputs("},\n \"entries\": [", stdout);
}

void write_entry(ArchiveReader& reader, int volume, bool first) {
  const EntryHeader& h = reader.file_header;
  char16_t name[NAME_SIZE];
  entry_name_wide(h, name);
  fputs(first ? "\n  {\"name\": " : ",\n  {\"name\": ", stdout);
  write_json_string(stdout, name, wide_length(name));
  printf(", \"directory\": %s, \"size\": %llu, \"packed_size\": %llu, \"attributes\": %lu, \"crc32\": %lu, "
         "\"method\": %d, \"unpack_version\": %d, \"host_os\": %d, \"encrypted\": %s, \"solid\": %s, "
         "\"split_before\": %s, \"split_after\": %s, \"volume\": %d",
         json_bool(reader.is_directory()), static_cast<unsigned long long>(h.unpacked_size64),
         static_cast<unsigned long long>(h.packed_size64), static_cast<unsigned long>(h.attributes),
         static_cast<unsigned long>(h.data_crc), h.method - METHOD_STORE, h.unpack_version, h.host_os,
         json_bool((h.head_flags & FILE_ENCRYPTED) != 0), json_bool((h.head_flags & FILE_SOLID) != 0),
         json_bool((h.head_flags & FILE_SPLIT_BEFORE) != 0), json_bool((h.head_flags & FILE_SPLIT_AFTER) != 0),
         volume);
  const char* keys[4] = {"mtime", "ctime", "atime", "arctime"};
  const TimeRecord* times[4] = {&h.mtime, &h.ctime, &h.atime, &h.arctime};
  for (int i = 0; i < 4; i++) {
    printf(", \"%s\": ", keys[i]);
    write_json_time(stdout, *times[i]);
  }
  fputc('}', stdout);
}

}  // namespace

int list_archive_json(ArchiveReader& reader) {
  write_archive(reader);
  bool first = true;
  for_each_entry(reader, [&](ArchiveReader& r, int volume) {
    write_entry(r, volume, first);
    first = false;
  });
  fputs("\n ]}\n", stdout);
  return error_reporter.exit_code;
}
