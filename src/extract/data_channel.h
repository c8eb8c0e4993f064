// DataChannel: between the archive and the output. Its input side hands the packed bytes of one
// entry (or service sub-block) to whoever decodes them, never more than the entry's part in the
// current volume; its output side writes the decoded bytes to a file or a memory buffer and
// keeps their CRC32, which the extractor compares with the header's.
#pragma once

#include <stdint.h>

#include "crypt/crypt_context.h"
#include "unpack/decoder_channel.h"

class ArchiveReader;
class DiskFile;
struct EntryHeader;

class DataChannel final : public DecoderChannel {
 public:
  DataChannel();
  DataChannel(const DataChannel&) = delete;
  DataChannel& operator=(const DataChannel&) = delete;

  void reset();
  // Sets each one that is given and keeps the other.
  void set_files(ArchiveReader* source, DiskFile* destination);
  // Decoded data goes to memory, at most size bytes in all.
  void set_memory_target(uint8_t* target, uint32_t size);
  // version: the entry's unpack_version when it is encrypted, else 0. salt may be null.
  void set_decryption(uint32_t version, const char* password, const uint8_t* salt);
  // Packed (decrypted) bytes placed in buffer; 0 at the end of the entry's data, -1 on failure.
  int read_packed(uint8_t* buffer, uint32_t count) override;
  void write_unpacked(const uint8_t* data, uint32_t count) override;
  // Copies a stored entry: writes at most unpacked_size bytes, dropping the fill bytes that
  // encryption adds to the last cipher block.
  void copy_stored(int64_t unpacked_size);

  ArchiveReader* source;
  DiskFile* destination;
  uint8_t* memory_target;
  uint32_t memory_remaining;
  EntryHeader* sub_header;  // null: the source's file header is in force
  int64_t packed_remaining;
  bool split_after;
  bool volume_failed;
  char command_char;
  bool skip_write;
  bool skip_crc;
  bool show_progress;
  uint32_t unpacked_crc;
  uint32_t packed_crc;
  int64_t packed_read;
  int64_t unpacked_written;
  int64_t progress_total;
  uint32_t decrypt_version;
  // Keyed by set_decryption for each encrypted entry; its chain runs on across read_packed calls
  // and volumes. Its construction builds the AES tables.
  CryptContext decryptor;

 private:
  const EntryHeader& header_in_force() const;
};

// Moves reader on to the next volume, on the block of the current type; with a channel, the
// channel goes on reading the continuation of its entry. False when the volume is missing:
// the previous volume is then open again at its old position.
bool switch_volume(ArchiveReader& reader, DataChannel* channel, char command_char);
