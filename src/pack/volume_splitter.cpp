// VolumeSplitter. Blocks hold no offsets, so they move into the volumes as they are; only the
// headers of split entries change (split flags, the part's size, and for a part that goes on the
// CRC-32 of its packed bytes as stored, which a reader checks at the volume switch). The last
// part keeps the CRC of the whole unpacked data. Encrypted data is cut at 16-byte units, so the
// CBC stream simply continues in the next part.
#include "pack/volume_splitter.h"

#include <string.h>

#include "archive/block_headers.h"
#include "archive/volume_names.h"
#include "fs/crc32.h"
#include "fs/directories.h"
#include "fs/user_interface.h"
#include "pack/header_encoder.h"
#include "pack/pe_checksum.h"
#include "pack/volume_set_names.h"

namespace {

constexpr uint32_t COPY_CHUNK = 1u << 18;
// Every volume ends with an end block that carries its number.
constexpr int64_t END_BLOCK_SIZE = BLOCK_HEADER_SIZE + 2;
constexpr int64_t CIPHER_UNIT = 16;

int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

VolumeSplitter::VolumeSplitter(const VolumeSetOptions& options) : options_(options) {}

bool VolumeSplitter::fail(VolumeResult result, const char* name) {
  if (result_ == VOLUMES_OK) {
    result_ = result;
    copy_cut(failed_name_, name != nullptr ? name : "", NAME_SIZE);
  }
  return false;
}

VolumeResult VolumeSplitter::begin(const char* archive) {
  if (options_.volume_size < MIN_VOLUME_SIZE) return VOLUMES_TOO_SMALL;
  if (archive == nullptr || strlen(archive) >= NAME_SIZE) return VOLUMES_BAD_NAME;
  copy_cut(archive_, archive, NAME_SIZE);
  // The extension must leave the part number the only one next_volume_name counts.
  if (!first_volume_name(archive_, options_.old_names, 1, first_name_) ||
      (!options_.old_names && !numbered_names_follow(first_name_, 1))) {
    return VOLUMES_BAD_NAME;
  }
  if (options_.sfx.module.given()) {
    sfx_result_ = check_sfx_head(options_.sfx);
    if (sfx_result_ != SFX_OK) return VOLUMES_BAD_SFX;
  }
  char work_name[NAME_SIZE];
  if (!volume_work_name(archive_, work_name)) return VOLUMES_BAD_NAME;
  if (!whole_.create(work_name)) {
    copy_cut(failed_name_, work_name, NAME_SIZE);
    return VOLUMES_CANNOT_CREATE;
  }
  return VOLUMES_OK;
}

VolumeResult VolumeSplitter::finish() {
  if (!whole_.is_open()) return result_ != VOLUMES_OK ? result_ : VOLUMES_READ_ERROR;
  // Failures of the work file and of the volumes are this object's to report and clean up.
  whole_.report_errors = false;
  if (!whole_.seek(0, 0) || !whole_.check_archive(false)) {
    fail(VOLUMES_READ_ERROR, whole_.name);
  } else if (whole_.headers_encrypted) {
    result_ = VOLUMES_HEADERS_ENCRYPTED;
  } else {
    main_flags_ = static_cast<uint16_t>(whole_.archive_header.head_flags | MAIN_VOLUME);
    if (!options_.old_names) main_flags_ |= MAIN_NEW_NAMING;
    encrypt_version_ = whole_.archive_header.encrypt_version;
    first_block_ = whole_.sfx_offset + MARKER_SIZE + whole_.archive_header.head_size;
    if (cut(false)) {
      const int digits = volume_number_digits(count_);
      if (!first_volume_name(archive_, options_.old_names, digits, first_name_) ||
          (!options_.old_names && count_ > 1 && !numbered_names_follow(first_name_, digits))) {
        fail(VOLUMES_BAD_NAME, archive_);
      } else if (!cut(true)) {
        remove_volumes();
      }
    }
  }
  whole_.close_and_delete();
  return result_;
}

// One pass over the blocks of the whole archive, from the first one after its main header.
bool VolumeSplitter::cut(bool write) {
  writing_ = write;
  index_ = -1;
  oversized_ = 0;
  if (!whole_.seek(0, first_block_)) return fail(VOLUMES_READ_ERROR, whole_.name);
  if (!start_volume()) return false;
  for (;;) {
    // Our own archive always ends with an end block; anything else means it was not read.
    if (whole_.read_block() == 0 || whole_.header_broken) return fail(VOLUMES_READ_ERROR, whole_.name);
    if (whole_.current_type == BLOCK_END) break;
    const int64_t next = whole_.next_block;
    if (!place_block()) return false;
    if (!whole_.seek(0, next)) return fail(VOLUMES_READ_ERROR, whole_.name);
  }
  if (!end_volume(false)) return false;
  count_ = index_ + 1;
  return true;
}

bool VolumeSplitter::place_block() {
  const int type = whole_.current_type;
  if (type == BLOCK_FILE) return place_entry(whole_.file_header);
  if (type == BLOCK_SUB) return place_entry(whole_.sub_header);
  // Any other block is small and goes whole.
  const int64_t size = whole_.next_block - whole_.block_start;
  return make_room(size) && (!writing_ || copy_data(whole_.block_start, size, nullptr));
}

// Parts as large as the room left allows, each new volume taking the rest; a part holds at least
// one byte (one cipher unit when encrypted), so that no part is empty.
bool VolumeSplitter::place_entry(const EntryHeader& entry) {
  const int64_t header_size = whole_.block_header.head_size;
  if (writing_) {
    entry_header_.resize(static_cast<size_t>(header_size));
    if (!whole_.seek(0, whole_.block_start) ||
        whole_.read(entry_header_.data(), static_cast<uint32_t>(header_size)) != header_size) {
      return fail(VOLUMES_READ_ERROR, whole_.name);
    }
  }
  const int64_t unit = (entry.head_flags & FILE_ENCRYPTED) ? CIPHER_UNIT : 1;
  int64_t remaining = entry.packed_size64;
  int64_t from = whole_.next_block - remaining;
  uint16_t before = 0;
  for (;;) {
    const int64_t room = options_.volume_size - used_ - END_BLOCK_SIZE;
    int64_t space = room - header_size;
    if (space < smaller(remaining, unit)) {
      if (has_blocks_) {
        if (!next_volume()) return false;
        continue;
      }
      // The header alone is more than a volume holds. The volume then carries the data an
      // empty one would, so that the header is all it holds beyond the size.
      volume_oversized_ = true;
      space = room > unit ? room : unit;
    }
    int64_t take = smaller(remaining, space);
    if (take < remaining) take -= take % unit;
    const uint16_t after = take < remaining ? FILE_SPLIT_AFTER : 0;
    if (!write_part(static_cast<uint16_t>(before | after), from, take, entry.data_crc)) return false;
    used_ += header_size + take;
    has_blocks_ = true;
    remaining -= take;
    from += take;
    if (after == 0) return true;
    before = FILE_SPLIT_BEFORE;
    if (!next_volume()) return false;
  }
}

// The header of the part, then its data. A part that goes on carries the CRC of its packed
// bytes, known once they are copied: its header is written again then, same size, same place.
bool VolumeSplitter::write_part(uint16_t split_flags, int64_t from, int64_t count, uint32_t data_crc) {
  if (!writing_) return true;
  if (split_flags == 0) return put(entry_header_.data(), entry_header_.length()) && copy_data(from, count, nullptr);
  const int64_t header_at = volume_.tell();
  if (!encode_part_header(entry_header_.data(), entry_header_.length(), split_flags, static_cast<uint64_t>(count), data_crc,
                          part_header_)) {
    return fail(VOLUMES_READ_ERROR, whole_.name);
  }
  if (!put(part_header_.data(), part_header_.length())) return false;
  if ((split_flags & FILE_SPLIT_AFTER) == 0) return copy_data(from, count, nullptr);
  uint32_t crc = 0xFFFFFFFFu;
  if (!copy_data(from, count, &crc)) return false;
  const int64_t end = volume_.tell();
  encode_part_header(entry_header_.data(), entry_header_.length(), split_flags, static_cast<uint64_t>(count), ~crc, part_header_);
  return volume_.seek(0, header_at) && put(part_header_.data(), part_header_.length()) && volume_.seek(0, end);
}

bool VolumeSplitter::make_room(int64_t size) {
  if (used_ + size + END_BLOCK_SIZE > options_.volume_size && has_blocks_ && !next_volume()) return false;
  if (used_ + size + END_BLOCK_SIZE > options_.volume_size) volume_oversized_ = true;
  used_ += size;
  has_blocks_ = true;
  return true;
}

bool VolumeSplitter::start_volume() {
  index_++;
  const uint16_t flags = static_cast<uint16_t>(main_flags_ | (index_ == 0 ? MAIN_FIRST_VOLUME : 0));
  encode_main_header(flags, encrypt_version_, header_);
  used_ = MARKER_SIZE + static_cast<int64_t>(header_.length());
  has_blocks_ = false;
  volume_oversized_ = false;
  if (!writing_) return true;
  if (index_ == 0) {
    copy_cut(volume_name_, first_name_, NAME_SIZE);
  } else if (!next_volume_name(volume_name_, options_.old_names)) {
    return fail(VOLUMES_BAD_NAME, volume_name_);
  }
  if (compare_nocase(volume_name_, whole_.name) == 0) return fail(VOLUMES_BAD_NAME, volume_name_);
  volume_.report_errors = false;
  if (!volume_.create(volume_name_)) return fail(VOLUMES_CANNOT_CREATE, volume_name_);
  created_ = index_ + 1;
  if (index_ == 0 && options_.sfx.module.given()) {
    sfx_result_ = write_sfx_head(volume_, options_.sfx);
    if (sfx_result_ != SFX_OK) return fail(VOLUMES_BAD_SFX, volume_name_);
  }
  return put(ARCHIVE_MARKER, MARKER_SIZE) && put(header_.data(), header_.length());
}

bool VolumeSplitter::end_volume(bool more) {
  if (volume_oversized_) oversized_++;
  if (!writing_) return true;
  const uint16_t flags = static_cast<uint16_t>(END_VOLUME_NUMBER | (more ? END_NEXT_VOLUME : 0));
  encode_end_header(flags, 0, static_cast<uint16_t>(index_), header_);
  if (!put(header_.data(), header_.length())) return false;
  // The installer that opens the set carries its checksum, as a single installer does.
  if (index_ == 0 && options_.sfx.module.given() && !update_pe_header(volume_)) {
    return fail(VOLUMES_READ_ERROR, volume_name_);
  }
  return volume_.close() || fail(VOLUMES_WRITE_ERROR, volume_name_);
}

// A write that moved the file less than asked failed: the disk is full or gone.
bool VolumeSplitter::put(const void* data, size_t count) {
  const int64_t before = volume_.tell();
  volume_.write(data, static_cast<uint32_t>(count));
  if (before < 0 || volume_.tell() != before + static_cast<int64_t>(count)) {
    return fail(VOLUMES_WRITE_ERROR, volume_name_);
  }
  return true;
}

bool VolumeSplitter::copy_data(int64_t from, int64_t count, uint32_t* crc) {
  if (!whole_.seek(0, from)) return fail(VOLUMES_READ_ERROR, whole_.name);
  copy_buffer_.resize(COPY_CHUNK);
  while (count > 0) {
    keep_ui_alive();
    const uint32_t want = static_cast<uint32_t>(smaller(count, COPY_CHUNK));
    if (whole_.read(copy_buffer_.data(), want) != static_cast<int>(want)) return fail(VOLUMES_READ_ERROR, whole_.name);
    if (crc != nullptr) *crc = crc32_update(*crc, copy_buffer_.data(), want);
    if (!put(copy_buffer_.data(), want)) return false;
    count -= want;
  }
  return true;
}

// Every volume this pass created, by the names it gave them.
void VolumeSplitter::remove_volumes() {
  volume_.close();
  char name[NAME_SIZE];
  copy_cut(name, first_name_, NAME_SIZE);
  for (int i = 0; i < created_; i++) {
    delete_file(name, nullptr);
    if (!next_volume_name(name, options_.old_names)) break;
  }
  created_ = 0;
}
