// DataChannel: packed bytes in (with progress, split parts and decryption), decoded bytes out
// (to a file or memory, with their CRC32). The channel keeps no buffer of its own except the
// one of copy_stored.
#include "extract/data_channel.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "fs/buffer.h"
#include "fs/crc32.h"
#include "fs/disk_file.h"
#include "fs/user_interface.h"

namespace {
constexpr uint32_t STORED_COPY_BUFFER = 65536;
}

// The decryptor's construction has made sure the AES tables exist.
DataChannel::DataChannel() { reset(); }

void DataChannel::reset() {
  source = nullptr;
  destination = nullptr;
  memory_target = nullptr;
  memory_remaining = 0;
  sub_header = nullptr;
  packed_remaining = 0;
  split_after = false;
  volume_failed = false;
  command_char = 0;
  skip_write = false;
  skip_crc = false;
  show_progress = true;
  unpacked_crc = 0xFFFFFFFFu;
  packed_crc = 0xFFFFFFFFu;
  packed_read = 0;
  unpacked_written = 0;
  progress_total = 0;
  decrypt_version = 0;
}

void DataChannel::set_files(ArchiveReader* new_source, DiskFile* new_destination) {
  if (new_source != nullptr) source = new_source;
  if (new_destination != nullptr) destination = new_destination;
}

void DataChannel::set_memory_target(uint8_t* target, uint32_t size) {
  memory_target = target;
  memory_remaining = size;
}

void DataChannel::set_decryption(uint32_t version, const char* password, const uint8_t* salt) {
  bool has_password = password != nullptr && password[0] != 0;
  decrypt_version = has_password ? version : 0;
  // Keying also loads the initialisation vector: CBC starts afresh for every entry. Below
  // version 29 there is no cipher here; such an entry is read undecrypted and fails its CRC
  // check with "CRC failed in the encrypted file".
  if (has_password && version >= 29) decryptor.set_key(password, salt, version >= 36);
}

const EntryHeader& DataChannel::header_in_force() const {
  return sub_header != nullptr ? *sub_header : source->file_header;
}

int DataChannel::read_packed(uint8_t* buffer, uint32_t count) {
  if (source == nullptr) return -1;
  const uint32_t requested = count;
  uint32_t total = 0;
  while (count > 0) {
    int64_t available = packed_remaining > 0 ? packed_remaining : 0;
    uint32_t chunk = available < count ? static_cast<uint32_t>(available) : count;
    if (!source->is_open()) return -1;
    int result = chunk > 0 ? source->read(buffer + total, chunk) : 0;
    if (result < 0) return -1;
    if ((header_in_force().head_flags & FILE_SPLIT_AFTER) != 0) {
      // The bytes as stored, before decryption: the check of a split part does not depend on
      // the password.
      packed_crc = crc32_update(packed_crc, buffer + total, static_cast<size_t>(result));
    }
    uint32_t got = static_cast<uint32_t>(result);
    packed_read += got;
    total += got;
    count -= got;
    packed_remaining -= got;
    if (packed_remaining == 0 && split_after) {
      if (!switch_volume(*source, this, command_char)) {
        volume_failed = true;
        return -1;
      }
      continue;  // one call crosses a volume boundary, nothing more
    }
    break;  // a short read ends the call
  }
  if (show_progress) {
    report_progress(static_cast<uint64_t>(progress_total),
                    static_cast<uint64_t>(source->block_start + packed_read),
                    static_cast<uint64_t>(header_in_force().unpacked_size64),
                    static_cast<uint64_t>(unpacked_written));
  }
  if (decrypt_version != 0) {
    // Rounded up to a whole block: callers ask for multiples of 16 and encrypted data comes in
    // whole blocks, so this matters only at the end; never past what the caller's buffer holds.
    uint32_t rounded = (total + AES_BLOCK_SIZE - 1) / AES_BLOCK_SIZE * AES_BLOCK_SIZE;
    decryptor.cbc_decrypt(buffer, rounded < requested ? rounded : requested);
  }
  keep_ui_alive();
  return static_cast<int>(total);
}

void DataChannel::write_unpacked(const uint8_t* data, uint32_t count) {
  if (memory_target != nullptr) {
    // A block that does not fit is dropped whole.
    if (count <= memory_remaining) {
      memcpy(memory_target, data, count);
      memory_target += count;
      memory_remaining -= count;
    }
  } else if (!skip_write && destination != nullptr) {
    destination->write(data, count);
  }
  unpacked_written += count;
  if (!skip_crc) unpacked_crc = crc32_update(unpacked_crc, data, count);
  keep_ui_alive();
}

void DataChannel::copy_stored(int64_t unpacked_size) {
  ByteBuffer buffer;
  buffer.resize(STORED_COPY_BUFFER);
  int64_t remaining = unpacked_size > 0 ? unpacked_size : 0;
  for (;;) {
    int n = read_packed(buffer.data(), STORED_COPY_BUFFER);
    if (n <= 0) break;
    uint32_t size = remaining < n ? static_cast<uint32_t>(remaining) : static_cast<uint32_t>(n);
    write_unpacked(buffer.data(), size);
    remaining -= size;
  }
}
