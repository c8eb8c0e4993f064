/*
 * Reads the archive comment of the program's own file as the installation script and copies it
 * into a zero-terminated heap block that state then holds. A comment that is present but fails its
 * check is flagged instead.
 */
#include "startup/script_source.h"

#include <stdlib.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "extract/comment_reader.h"
#include "fs/buffer.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/user_interface.h"

void read_script(InstallState& state) {
  // Clears earlier errors, so an EXIT_CRC tested below can only come from this read.
  reset_errors();
  state.script_damaged = false;
  ArchiveReader reader;
  reader.open_archive(state.module_path);
  ByteBuffer text;
  if (read_comment(reader, text)) {
    const size_t length = text.length();
    char* block = static_cast<char*>(malloc(length + 1));
    // When the allocation fails, script_text and script_length are left untouched and the dialog
    // runs without a script.
    if (block == nullptr) return;  // no script, not fatal
    memcpy(block, text.data(), length);
    block[length] = 0;
    state.script_text = block;
    state.script_length = static_cast<int>(length);
    return;
  }
  if (reader.has_comment && error_reporter.exit_code == EXIT_CRC) {
    state.script_damaged = true;
    log_error(get_message_text(MSG_COMMENT_CORRUPT));
  }
}
