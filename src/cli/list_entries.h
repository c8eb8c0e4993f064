// What zub l's two forms (the table and --json) share: the walk over every entry header of an
// archive or volume set, and an entry's name in UTF-16.
#pragma once

#include "archive/archive_reader.h"
#include "extract/data_channel.h"

// Calls on_entry(reader, volume) for every entry header, going on into the next volume (volume
// counts from 1) where the end block says there is one. An entry split over volumes comes once
// per volume.
template <class OnEntry>
void for_each_entry(ArchiveReader& reader, OnEntry on_entry) {
  int volume = 1;
  while (reader.read_block() > 0) {
    if (reader.current_type == BLOCK_END) {
      if ((reader.end_header.head_flags & END_NEXT_VOLUME) == 0 || !switch_volume(reader, nullptr, 'L')) break;
      reader.seek_or_stop(0, reader.block_start);
      volume++;
      continue;
    }
    if (reader.current_type == BLOCK_FILE) on_entry(reader, volume);
    reader.skip_block();
  }
}

// The stored Unicode name, or the OEM name through the ANSI code page.
void entry_name_wide(const EntryHeader& header, char16_t* out);

// zub l --json: the archive and its entries as one JSON object on standard output.
int list_archive_json(ArchiveReader& reader);
