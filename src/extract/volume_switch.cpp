// switch_volume: from the end of one volume to the block of the same type in the next one.
// Multi-volume sets are not read yet: the finished part is checked, and the next volume is
// reported absent.
#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "ui/messages.h"
#include "ui/user_interface.h"

bool switch_volume(ArchiveReader& reader, DataChannel* channel, char command_char) {
  const EntryHeader& header = reader.current_type == BLOCK_SUB ? reader.sub_header : reader.file_header;
  bool split = (reader.current_type == BLOCK_FILE || reader.current_type == BLOCK_SUB) &&
               (header.head_flags & FILE_SPLIT_AFTER) != 0;

  // The part just read carries the CRC32 of its packed bytes; a difference is only reported.
  if (channel != nullptr && split && header.unpack_version >= 20 && header.data_crc != 0xFFFFFFFFu &&
      channel->packed_crc != ~header.data_crc) {
    log_error_unless_cancelled(get_message_text(MSG_PACKED_CRC_FAILED), header.name);
  }

  // Opening the next volume joins here: its name from the numbering scheme of the main header
  // (the old scheme as a second try, then the user's answer to ask_next_volume), the archive
  // check, "Extracting from", and the continuation block, with the channel's part counters
  // restarted. The current volume has not been closed, so nothing needs reopening.
  log_error_unless_cancelled(get_message_text(MSG_VOLUME_ABSENT));
  return false;
}
