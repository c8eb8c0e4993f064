// zub c: prints the archive comment (the installation script of an installer).
#include <stdio.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "cli/commands.h"
#include "cli/console_ui.h"
#include "cli/password_switch.h"
#include "extract/comment_reader.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "fs/user_interface.h"
#include "pack/name_field.h"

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
        // ANSI text to UTF-8 in one conversion by length, so that zero bytes inside pass too.
        WideBuffer wide;
        wide.resize(text.length() + 1);
        const int units = os::multibyte_to_wide(os::CP_ANSI, reinterpret_cast<const char*>(text.data()),
                                                static_cast<int>(text.length()), wide.data(),
                                                static_cast<int>(wide.length()));
        ByteBuffer utf8;
        append_utf8(wide.data(), units > 0 ? static_cast<size_t>(units) : 0, utf8);
        fwrite(utf8.data(), 1, utf8.length(), stdout);
      } else if (reader.has_comment && error_reporter.exit_code == EXIT_CRC) {
        log_error(get_message_text(MSG_COMMENT_CORRUPT));
      }
      code = error_reporter.exit_code;
    }
  }
  set_user_interface(nullptr);
  return code;
}
