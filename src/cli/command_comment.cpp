// zub c: prints the archive comment (the installation script of an installer).
#include <stdio.h>

#include "archive/archive_reader.h"
#include "archive/comment_reader.h"
#include "cli/commands.h"
#include "cli/console_ui.h"
#include "cli/password_switch.h"
#include "extract/error_reporter.h"
#include "extract/extraction_options.h"
#include "fs/strings.h"
#include "startup/install_state.h"
#include "ui/messages.h"
#include "ui/user_interface.h"

// zub c [-pPASSWORD] ARCHIVE. The text is printed as UTF-8, as it was given to zub a.
int command_comment(WideArguments& args, int first) {
  ExtractionOptions options;
  int i = first;
  for (; i < args.count() && args[i][0] == '-' && args[i][1] == 'p'; i++) {
    if (!take_password_switch(args, i, 2, false, options.password, sizeof options.password)) return EXIT_USAGE;
  }
  if (i + 1 != args.count()) {
    print_error("usage: zub c [-pPASSWORD] ARCHIVE");
    return EXIT_USAGE;
  }
  ConsoleUi ui;
  set_user_interface(&ui);
  install_state.run_state = RUN_ACTIVE;
  reset_errors();
  char narrow[NAME_SIZE];
  narrow_name(args[i], narrow, sizeof(narrow));
  int code = 0;
  {
    ArchiveReader reader(&options);
    if (!reader.open_archive(narrow, args[i])) {
      code = error_reporter.exit_code != 0 ? error_reporter.exit_code : EXIT_OPEN;
    } else {
      ByteBuffer text;
      if (read_comment(reader, text)) {
        make_stream_binary(stdout);  // the text as it was given, line ends and all
        // ANSI text to UTF-8, zero bytes inside and all.
        size_t start = 0;
        while (start <= text.length()) {
          size_t end = start;
          while (end < text.length() && text.data()[end] != 0) end++;
          ByteBuffer piece;
          piece.append(text.data() + start, end - start);
          piece.push_back(0);
          WideBuffer wide;
          wide.resize(piece.length() * 2 + 1);
          if (!ansi_to_wide(reinterpret_cast<const char*>(piece.data()), wide.data(),
                            static_cast<int>(wide.length())))
            wide.data()[0] = 0;
          print_wide(stdout, wide.data());
          if (end < text.length()) fputc(0, stdout);
          start = end + 1;
        }
      } else if (reader.has_comment && error_reporter.exit_code == EXIT_CRC) {
        log_error(get_message_text(MSG_COMMENT_CORRUPT));
      }
      code = error_reporter.exit_code;
    }
  }
  set_user_interface(nullptr);
  return code;
}
