// zub x: extracts an archive with its folders; zub t: decodes and checks it, writing nothing.
#include <stdio.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "cli/commands.h"
#include "cli/console_ui.h"
#include "cli/password_switch.h"
#include "extract/extractor.h"
#include "fs/directories.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/strings.h"

namespace {

// dest_path and dest_path_wide := folder with a trailing "\"; the folder is created.
bool set_destination(ExtractionOptions& options, const char16_t* folder) {
  size_t length = wide_length(folder);
  if (length == 0 || length >= NAME_SIZE - 2) return false;
  copy_wide_n(options.dest_path_wide, folder, length);
  if (folder[length - 1] != '\\' && folder[length - 1] != '/') options.dest_path_wide[length++] = '\\';
  options.dest_path_wide[length] = 0;
  narrow_name(options.dest_path_wide, options.dest_path, sizeof(options.dest_path));
  create_path(options.dest_path, options.dest_path_wide, false);
  return true;
}

}  // namespace

int command_extract(WideArguments& args, int first, bool test_only) {
  ExtractionOptions options;
  copy_cut(options.command, test_only ? "T" : "X", sizeof(options.command));
  options.process_security = true;
  options.set_mtime = options.set_ctime = options.set_atime = 4;

  ConsoleUi ui;
  ui.quiet = test_only;
  const char16_t* destination = nullptr;
  int i = first;
  for (; i < args.count() && args[i][0] == '-'; i++) {
    const char16_t* arg = args[i];
    if (is_switch(arg, "--")) {
      i++;
      break;
    }
    if (is_switch(arg, "-o") && i + 1 < args.count() && !test_only) destination = args[++i];
    else if (is_switch(arg, "-y")) ui.replace_policy = REPLACE_ALL;
    else if (is_switch(arg, "-n")) ui.replace_policy = REPLACE_NONE;
    else if (arg[0] == '-' && arg[1] == 'p') {
      if (!take_password_switch(args, i, 2, false, options.password, sizeof options.password)) return EXIT_USAGE;
    }
    else if (is_switch(arg, "-q")) ui.quiet = true;
    else if (is_switch(arg, "-v")) ui.quiet = false;
    else {
      print_error_name("unknown switch ", arg);
      return EXIT_USAGE;
    }
  }
  if (i >= args.count()) {
    print_error("no archive name given");
    return EXIT_USAGE;
  }
  const int archive_index = i;
  char archive[NAME_SIZE];
  narrow_name(args[i], archive, sizeof(archive));
  options.add_archive_name(archive, args[i]);
  for (i++; i < args.count(); i++) {
    char mask[NAME_SIZE];
    narrow_name(args[i], mask, sizeof(mask));
    if (mask[0] == 0) {
      print_error("a mask must be representable in the ANSI code page");
      return EXIT_USAGE;
    }
    options.add_file_mask(mask);
  }
  if (options.file_masks.count() == 0) options.add_file_mask("*");
  if (destination != nullptr && !set_destination(options, destination)) {
    print_error("bad destination folder");
    return EXIT_USAGE;
  }

  set_user_interface(&ui);
  install_state.run_state = RUN_ACTIVE;
  reset_errors();
  {
    // The extractor passes over a file that is no archive in silence; say why nothing happens.
    // A main header that fails its CRC is read on, as the installer does; the extractor
    // reports it.
    ArchiveReader probe(&options);  // a password it asks for is kept for the run
    probe.report_bad_main_crc = false;
    if (!probe.open_archive(archive, args[archive_index], true)) {
      set_user_interface(nullptr);
      return error_reporter.exit_code != 0 ? error_reporter.exit_code : EXIT_OPEN;
    }
  }
  Extractor extractor;
  extractor.extract_all(options);
  set_user_interface(nullptr);
  if (test_only && error_reporter.exit_code == 0) printf("All OK\n");
  return error_reporter.exit_code;
}
