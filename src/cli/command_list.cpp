// zub l: lists the entries of an archive.
#include <stdio.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "cli/commands.h"
#include "cli/console_ui.h"
#include "cli/list_entries.h"
#include "cli/password_switch.h"
#include "extract/data_channel.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/strings.h"
#include "fs/user_interface.h"

namespace {

// Goes through entry_name_wide, so an entry with no UTF-16 name shows its narrow name converted
// from OEM, and one that cannot be converted shows nothing.
void print_entry_name(const EntryHeader& header) {
  char16_t wide[NAME_SIZE];
  entry_name_wide(header, wide);
  print_wide(stdout, wide);
}

// Five columns, D, R, H, S and A, each a dot when unset; the directory flag comes from the reader
// and the rest from DOS attribute bits 0x01, 0x02, 0x04 and 0x20. For example, attributes 0x21 on
// a file print .R..A.
void print_attributes(const ArchiveReader& reader) {
  const EntryHeader& header = reader.file_header;
  char text[6] = ".....";
  if (reader.is_directory()) text[0] = 'D';
  if (header.attributes & 0x01) text[1] = 'R';
  if (header.attributes & 0x02) text[2] = 'H';
  if (header.attributes & 0x04) text[3] = 'S';
  if (header.attributes & 0x20) text[4] = 'A';
  fputs(text, stdout);
}

int list_archive(const char16_t* name, ExtractionOptions& options, bool json);

}  // namespace

int command_list(WideArguments& args, int first) {
  ExtractionOptions options;
  bool json = false;
  // Only --json and -p switches are taken here. Any other argument starting with '-' stops the
  // loop and is used as the archive name, and nothing after the archive name is read.
  for (; first < args.count() && args[first][0] == '-'; first++) {
    if (is_switch(args[first], "--json")) {
      json = true;
    } else if (args[first][1] == 'p') {
      if (!take_password_switch(args, first, 2, false, options.password, sizeof options.password)) return EXIT_USAGE;
    } else {
      break;
    }
  }
  if (first >= args.count()) {
    print_error("no archive name given");
    return EXIT_USAGE;
  }
  ConsoleUi ui;  // asks for the password of encrypted headers
  ui.quiet = json;  // standard output holds the JSON alone
  set_user_interface(&ui);
  install_state.run_state = RUN_ACTIVE;
  reset_errors();
  const int code = list_archive(args[first], options, json);
  set_user_interface(nullptr);
  return code;
}

namespace {

int list_archive(const char16_t* name, ExtractionOptions& options, bool json) {
  char narrow[NAME_SIZE];
  narrow_name(name, narrow, sizeof(narrow));
  ArchiveReader reader(&options);
  // A failed open that set no exit code of its own still returns EXIT_OPEN rather than 0.
  if (!reader.open_archive(narrow, name, true)) return error_reporter.exit_code != 0 ? error_reporter.exit_code : EXIT_OPEN;
  if (json) return list_archive_json(reader);

  printf("Archive%s%s\n", reader.is_solid ? " (solid)" : "", reader.has_comment ? " with comment" : "");
  printf("Attr         Size       Packed  Modified          Name\n");
  uint64_t total_size = 0, total_packed = 0;
  int files = 0;
  for_each_entry(reader, [&](ArchiveReader& r, int) {
    const EntryHeader& h = r.file_header;
    // A continuation adds only its packed bytes to the totals and gets no row, so a file split
    // over volumes is listed and counted once.
    if ((h.head_flags & FILE_SPLIT_BEFORE) != 0) {
      // The rest of an entry listed in an earlier volume.
      total_packed += static_cast<uint64_t>(h.packed_size64);
      return;
    }
    print_attributes(r);
    const TimeRecord& t = h.mtime;
    printf(" %12llu %12llu  %04d-%02d-%02d %02d:%02d  ", static_cast<unsigned long long>(h.unpacked_size64),
           static_cast<unsigned long long>(h.packed_size64), t.year, t.month, t.day, t.hour, t.minute);
    print_entry_name(h);
    fputc('\n', stdout);
    // Directories get a row but stay out of the totals: two files of 100 and 50 bytes plus a
    // folder end with 150 bytes and "2 files".
    if (!r.is_directory()) {
      files++;
      total_size += static_cast<uint64_t>(h.unpacked_size64);
      total_packed += static_cast<uint64_t>(h.packed_size64);
    }
  });
  printf("      %12llu %12llu  %d file%s\n", static_cast<unsigned long long>(total_size),
         static_cast<unsigned long long>(total_packed), files, files == 1 ? "" : "s");
  return error_reporter.exit_code;
}

}  // namespace

// out must hold NAME_SIZE units. A stored UTF-16 name is copied, cut to NAME_SIZE - 1 units and
// terminated. Otherwise the narrow name is taken as OEM, turned into ANSI and then into UTF-16,
// and the result is empty when that last step fails.
void entry_name_wide(const EntryHeader& header, char16_t* out) {
  if (header.name_wide[0] != 0) {
    copy_wide_n(out, header.name_wide, NAME_SIZE - 1);
    out[NAME_SIZE - 1] = 0;
    return;
  }
  char ansi[NAME_SIZE];
  oem_to_ansi(header.name, ansi);
  if (!ansi_to_wide(ansi, out, NAME_SIZE)) out[0] = 0;
}
