// Extractor: the run over the archive list, one archive's block loop, and what each kind of
// block means to it. File blocks are handled in extract_entry.cpp.
#include "extract/extractor.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "extract/service_blocks.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/paths.h"
#include "fs/secret_buffers.h"
#include "fs/secure_wipe.h"
#include "fs/strings.h"

Extractor::Extractor()
    : decoder(channel),
      extracted_count(0),
      archive_name(),
      archive_name_wide(),
      entry_password(),
      output_name(),
      output_name_wide(),
      output_complete(false),
      stop_at_next_file(false) {
  register_secret(entry_password, sizeof(entry_password));
}

Extractor::~Extractor() {
  secure_wipe(entry_password, sizeof(entry_password));
  forget_secret(entry_password);
}

void Extractor::extract_all(ExtractionOptions& options) {
  channel.command_char = options.command[0];
  options.archive_names.rewind();
  while (options.archive_names.next_copy(archive_name, archive_name_wide, NAME_SIZE)) {
    // A password the reader asked for during one archive does not carry into the next one.
    char saved_password[PASSWORD_SIZE];
    memcpy(saved_password, options.password, sizeof(saved_password));
    extract_archive(options);
    memcpy(options.password, saved_password, sizeof(saved_password));
    secure_wipe(saved_password, sizeof(saved_password));
  }
  // A run the user stopped before its first file is a user break, not an empty archive: the
  // warning would hide the break code the front end records afterwards.
  if (extracted_count == 0 && install_state.run_state == RUN_ACTIVE) set_exit_code(EXIT_WARNING);
}

void Extractor::extract_archive(ExtractionOptions& options) {
  ArchiveReader reader(&options);
  if (!reader.open_or_report(archive_name, archive_name_wide[0] != 0 ? archive_name_wide : nullptr)) {
    set_exit_code(EXIT_OPEN);
    return;
  }
  if (!reader.check_archive(true)) {
    if (has_extension(archive_name, "zub")) set_exit_code(EXIT_WARNING);
    return;
  }
  if (!reader.is_open()) return;

  channel.progress_total = reader.size();
  if (options.password[0] != 0) copy_cut(entry_password, options.password, PASSWORD_SIZE);
  output_complete = false;
  stop_at_next_file = false;
  channel.split_after = false;

  while (process_block(reader, options, reader.read_block())) {
  }
  // The reader goes with this call; the channel must not keep pointing at it.
  channel.source = nullptr;
  channel.destination = nullptr;
}

bool Extractor::process_block(ArchiveReader& reader, ExtractionOptions& options, int header_size) {
  if (header_size == 0) {
    // The end of a volume: only an entry that goes on in the next volume leads there.
    if (!channel.split_after) return false;
    if (!switch_volume(reader, nullptr, channel.command_char)) {
      set_exit_code(EXIT_WARNING);
      return false;
    }
    stop_at_next_file = false;
  }

  switch (reader.current_type) {
    case BLOCK_AV_A:
    case BLOCK_AV_B:
      stop_at_next_file = true;
      reader.skip_block();
      return true;
    case BLOCK_SUB:
      if (equal(reader.sub_header.name, "AV") == 0) stop_at_next_file = true;
      if (output_complete) {
        apply_service_block(options, reader, output_name, output_name_wide[0] != 0 ? output_name_wide : nullptr);
      }
      reader.skip_block();
      return true;
    case BLOCK_END:
      if ((reader.end_header.head_flags & END_NEXT_VOLUME) == 0) return false;
      if (!switch_volume(reader, nullptr, channel.command_char)) {
        set_exit_code(EXIT_WARNING);
        return false;
      }
      stop_at_next_file = false;
      // The switch has read the first block of the new volume; read it again.
      reader.seek_or_stop(0, reader.block_start);
      return true;
    case BLOCK_FILE:
      return process_entry(reader, options);
    default:
      reader.skip_block();
      return true;
  }
}
