// switch_volume: from the end of one volume to the block of the same type in the next one.
#include "archive/archive_reader.h"
#include "archive/volume_names.h"
#include "extract/data_channel.h"
#include "fs/messages.h"
#include "fs/strings.h"
#include "fs/user_interface.h"

namespace {

// Opens the next volume into reader: by the set's own scheme, once more by the old one, then by
// whatever the user points to. False when the user gives up.
bool open_next_volume(ArchiveReader& reader, const char* current) {
  char name[NAME_SIZE];
  copy_cut(name, current, NAME_SIZE);
  const bool old_scheme = (reader.archive_header.head_flags & MAIN_NEW_NAMING) == 0;
  // A name with no next one is not tried (it would open the current volume again), only asked for.
  bool have_name = next_volume_name(name, old_scheme);

  const bool report_errors = reader.report_errors;
  reader.report_errors = false;
  bool opened = false;
  for (bool first = true;; first = false) {
    if (have_name && reader.open(nullptr, name, false, reader.share_write)) {
      opened = true;
      break;
    }
    if (first && !old_scheme) {
      char alternative[NAME_SIZE];
      copy_cut(alternative, current, NAME_SIZE);
      if (next_volume_name(alternative, true) && reader.open(nullptr, alternative, false, reader.share_write)) {
        copy_cut(name, alternative, NAME_SIZE);
        opened = true;
        break;
      }
    }
    if (user_interface().ask_next_volume(name) == 0) break;
    have_name = true;
  }
  reader.report_errors = report_errors;
  return opened;
}

// Back to the volume the switch started from, where it was left.
void reopen_previous(ArchiveReader& reader, const char* previous, int64_t position) {
  if (reader.is_open()) reader.close();
  if (reader.open(nullptr, previous, false, reader.share_write)) reader.seek_or_stop(0, position);
}

}  // namespace

bool switch_volume(ArchiveReader& reader, DataChannel* channel, char command_char) {
  const int type = reader.current_type;
  EntryHeader& header = type == BLOCK_SUB ? reader.sub_header : reader.file_header;
  const bool split = (type == BLOCK_FILE || type == BLOCK_SUB) && (header.head_flags & FILE_SPLIT_AFTER) != 0;

  // The part just read carries the CRC32 of its packed bytes; a difference is only reported.
  if (channel != nullptr && split && header.unpack_version >= 20 && header.data_crc != 0xFFFFFFFFu &&
      channel->packed_crc != ~header.data_crc) {
    log_error_unless_cancelled(get_message_text(MSG_PACKED_CRC_FAILED), header.name);
  }

  char previous[NAME_SIZE];
  copy_cut(previous, reader.name, NAME_SIZE);
  const int64_t position = reader.tell();
  reader.close();

  if (!open_next_volume(reader, previous)) {
    log_error_unless_cancelled(get_message_text(MSG_VOLUME_ABSENT));
    reopen_previous(reader, previous, position);
    return false;
  }
  reader.check_archive_or_stop(true);
  if (command_char != 'L') report_volume('X', reader.name);  // a listing names no volumes

  if (split) {
    // The continuation is the next block of the same type. A volume without one belongs to
    // another set (or is cut short): going on would hand foreign data to the decoder.
    if (reader.find_block(type) == 0 || (header.head_flags & FILE_SPLIT_BEFORE) == 0) {
      log_error_unless_cancelled(get_message_text(MSG_VOLUME_ABSENT));
      reopen_previous(reader, previous, position);
      return false;
    }
  } else if (reader.read_block() == 0) {
    return true;
  }

  if (reader.current_type == BLOCK_FILE) reader.normalize_attributes();
  if (reader.current_type == BLOCK_FILE || reader.current_type == BLOCK_SUB) {
    const EntryHeader& now = reader.current_type == BLOCK_SUB ? reader.sub_header : reader.file_header;
    reader.seek_or_stop(0, reader.next_block - now.packed_size64);
  }

  if (channel != nullptr) {
    channel->split_after = (header.head_flags & FILE_SPLIT_AFTER) != 0;
    channel->packed_remaining = header.packed_size64;
    channel->progress_total = reader.size();
    channel->packed_read = 0;
    channel->packed_crc = 0xFFFFFFFFu;
  }
  return true;
}
