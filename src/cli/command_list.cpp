// zub l: lists the entries of an archive.
#include <stdio.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "cli/commands.h"
#include "cli/console_ui.h"
#include "cli/password_switch.h"
#include "extract/data_channel.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/strings.h"
#include "fs/user_interface.h"

namespace {

void print_entry_name(const EntryHeader& header) {
  if (header.name_wide[0] != 0) {
    print_wide(stdout, header.name_wide);
    return;
  }
  char ansi[NAME_SIZE];
  oem_to_ansi(header.name, ansi);
  char16_t wide[NAME_SIZE];
  if (!ansi_to_wide(ansi, wide, NAME_SIZE)) wide[0] = 0;
  print_wide(stdout, wide);
}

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

int list_archive(const char16_t* name, ExtractionOptions& options);

}  // namespace

int command_list(WideArguments& args, int first) {
  ExtractionOptions options;
  for (; first < args.count() && args[first][0] == '-' && args[first][1] == 'p'; first++) {
    if (!take_password_switch(args, first, 2, false, options.password, sizeof options.password)) return EXIT_USAGE;
  }
  if (first >= args.count()) {
    print_error("no archive name given");
    return EXIT_USAGE;
  }
  ConsoleUi ui;  // asks for the password of encrypted headers
  set_user_interface(&ui);
  install_state.run_state = RUN_ACTIVE;
  reset_errors();
  const int code = list_archive(args[first], options);
  set_user_interface(nullptr);
  return code;
}

namespace {

int list_archive(const char16_t* name, ExtractionOptions& options) {
  char narrow[NAME_SIZE];
  narrow_name(name, narrow, sizeof(narrow));
  ArchiveReader reader(&options);
  if (!reader.open_archive(narrow, name)) return error_reporter.exit_code != 0 ? error_reporter.exit_code : EXIT_OPEN;

  printf("Archive%s%s\n", reader.is_solid ? " (solid)" : "", reader.has_comment ? " with comment" : "");
  printf("Attr         Size       Packed  Modified          Name\n");
  uint64_t total_size = 0, total_packed = 0;
  int files = 0;
  while (reader.read_block() > 0) {
    if (reader.current_type == BLOCK_END) {
      // A volume set goes on in the next volume, from its first block.
      if ((reader.end_header.head_flags & END_NEXT_VOLUME) == 0 || !switch_volume(reader, nullptr, 'L')) break;
      reader.seek_or_stop(0, reader.block_start);
      continue;
    }
    if (reader.current_type == BLOCK_FILE && (reader.file_header.head_flags & FILE_SPLIT_BEFORE) != 0) {
      // The rest of an entry listed in an earlier volume.
      total_packed += static_cast<uint64_t>(reader.file_header.packed_size64);
    } else if (reader.current_type == BLOCK_FILE) {
      const EntryHeader& h = reader.file_header;
      print_attributes(reader);
      const TimeRecord& t = h.mtime;
      printf(" %12llu %12llu  %04d-%02d-%02d %02d:%02d  ", static_cast<unsigned long long>(h.unpacked_size64),
             static_cast<unsigned long long>(h.packed_size64), t.year, t.month, t.day, t.hour, t.minute);
      print_entry_name(h);
      fputc('\n', stdout);
      if (!reader.is_directory()) {
        files++;
        total_size += static_cast<uint64_t>(h.unpacked_size64);
        total_packed += static_cast<uint64_t>(h.packed_size64);
      }
    }
    reader.skip_block();
  }
  printf("      %12llu %12llu  %d file%s\n", static_cast<unsigned long long>(total_size),
         static_cast<unsigned long long>(total_packed), files, files == 1 ? "" : "s");
  return error_reporter.exit_code;
}

}  // namespace
