// One file block of the Extractor, in this order: name, selection, status line, password,
// output name, method and name checks, then the folder, or the output file, its data, CRC,
// times, attributes and close.
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "extract/entry_names.h"
#include "extract/extractor.h"
#include "extract/match_entry.h"
#include "extract/output_file.h"
#include "fs/directories.h"
#include "fs/error_reporter.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "fs/user_interface.h"

namespace {

constexpr uint8_t UNPACK_VERSION_29 = 29;
constexpr uint8_t UNPACK_VERSION_36 = 36;

// Preallocation is skipped for data that expands 2048 times or more, and for 100,000,000
// bytes or more unless the archive file is longer than the packed data.
constexpr int64_t PREALLOCATE_RATIO = 2048;
constexpr int64_t PREALLOCATE_LARGE = 100000000;

bool has_flag(const EntryHeader& header, uint16_t flag) { return (header.head_flags & flag) != 0; }

// unpacked < packed * 2048, without the product.
bool expands_moderately(int64_t unpacked, int64_t packed) { return unpacked / PREALLOCATE_RATIO < packed; }

// False when prefix and name do not fit a name buffer together: a cut name would create a
// file of another name.
bool join_narrow(char* out, const char* prefix, const char* name) {
  copy_cut(out, prefix, NAME_SIZE);
  size_t length = strlen(out);
  copy_cut(out + length, name, NAME_SIZE - length);
  return strlen(prefix) + strlen(name) < static_cast<size_t>(NAME_SIZE);
}

bool join_wide(char16_t* out, const char16_t* prefix, const char16_t* name) {
  size_t n = 0;
  for (; *prefix != 0 && n + 1 < static_cast<size_t>(NAME_SIZE); prefix++) out[n++] = *prefix;
  for (; *name != 0 && n + 1 < static_cast<size_t>(NAME_SIZE); name++) out[n++] = *name;
  out[n] = 0;
  return *prefix == 0 && *name == 0;
}

}  // namespace

bool Extractor::ask_entry_password(const char* name) {
  user_interface().ask_password(PASSWORD_FOR_FILE, name, entry_password, PASSWORD_SIZE);
  entry_password[PASSWORD_SIZE - 1] = 0;
  if (entry_password[0] != 0) return true;
  // Written even after a cancel; the error count rises twice, once without a line.
  log_error(nullptr);
  log_error(get_message_text(MSG_WRONG_PASSWORD), name);
  return false;
}

bool Extractor::process_entry(ArchiveReader& reader, ExtractionOptions& options) {
  EntryHeader& header = reader.file_header;
  const bool unicode = has_flag(header, FILE_UNICODE);

  // Entry name.
  output_complete = false;
  if (stop_at_next_file) return false;
  oem_to_ansi(header.name, header.name);
  char name[NAME_SIZE];
  copy_cut(name, header.name, NAME_SIZE);
  bool exact = false;
  bool selected = match_entry(options.file_masks, name, header.name_wide, &exact) != 0;
  char16_t wide[NAME_SIZE];
  make_entry_names(name, unicode ? header.name_wide : nullptr, wide);
  if (reader.is_volume_label()) return true;
  if (has_flag(header, FILE_VERSION) && !exact) selected = false;
  reader.normalize_attributes();
  channel.split_after = has_flag(header, FILE_SPLIT_AFTER);
  channel.volume_failed = false;
  // Sizes of 2^63 and more are no sizes: such a header is refused before anything is read.
  if (header.packed_size64 < 0 || header.unpacked_size64 < 0) {
    log_error_unless_cancelled(get_message_text(MSG_FILE_HEADER_CORRUPT), name);
    set_exit_code(EXIT_WARNING);
    if (reader.is_solid) return false;
    reader.skip_block();
    return true;
  }
  reader.seek_or_stop(0, reader.next_block - header.packed_size64);

  // Selection.
  bool decode_only = false;
  if (!selected) {
    if (!reader.is_solid) return finish_entry(reader, false);
    decode_only = true;  // decoded without output to keep the solid stream in step
  }
  if (!report_file(name, decode_only)) return false;

  // Password.
  if (has_flag(header, FILE_ENCRYPTED) && entry_password[0] == 0 && !ask_entry_password(name)) {
    set_exit_code(EXIT_WARNING);
    return false;
  }

  // Output name and checks.
  bool names_fit = join_narrow(output_name, options.dest_path, name);
  output_name_wide[0] = 0;
  if (wide[0] != 0) {
    char16_t dest_wide[NAME_SIZE];
    if (options.dest_path_wide[0] != 0) {
      copy_wide_n(dest_wide, options.dest_path_wide, NAME_SIZE - 1);
      dest_wide[NAME_SIZE - 1] = 0;
    } else if (!ansi_to_wide(options.dest_path, dest_wide, NAME_SIZE)) {
      dest_wide[0] = 0;
    }
    names_fit = join_wide(output_name_wide, dest_wide, wide) && names_fit;
  }
  bool write = !decode_only && !has_flag(header, FILE_SPLIT_BEFORE);
  const bool is_folder = reader.is_directory();
  const bool known_method = header.unpack_version == UNPACK_VERSION_29 ||
                            header.unpack_version == UNPACK_VERSION_36 || header.method == METHOD_STORE;
  if (!known_method) {
    log_error_unless_cancelled(get_message_text(MSG_UNKNOWN_METHOD), name);
    write = false;
    set_exit_code(EXIT_WARNING);
  }
  // A name that would leave nothing below the destination is refused; one that the file system
  // would take for a device, a stream or a wildcard is reported and made valid first.
  const bool testing = is_test_run(options);
  if (write && !testing) {
    int cannot_create = is_folder ? MSG_CANNOT_CREATE_FOLDER : MSG_CANNOT_CREATE;
    if (name[0] == 0 || !names_fit) {
      log_error_unless_cancelled(get_message_text(cannot_create), name[0] == 0 ? header.name : name);
      set_exit_code(EXIT_CREATE);
      write = false;
    } else if (wide[0] == 0 && !is_safe_entry_name(name)) {
      log_error_unless_cancelled(get_message_text(cannot_create), output_name);
      set_exit_code(EXIT_CREATE);
      write = repair_entry_name(name) && join_narrow(output_name, options.dest_path, name);
    }
  }

  if (is_folder) {
    if (write && testing) extracted_count++;
    else if (write) extract_folder(reader, options);
    return true;
  }
  return extract_file(reader, options, name, decode_only, write);
}

void Extractor::extract_folder(ArchiveReader& reader, ExtractionOptions& options) {
  const EntryHeader& header = reader.file_header;
  extracted_count++;
  bool created = make_directory(output_name, output_name_wide, header.attributes) == 0;
  bool exists = false;
  if (!created) {
    uint32_t found = get_attributes(output_name, output_name_wide);
    exists = found != os::INVALID_ATTRIBUTES;
    if (exists && !attributes_are_dir(found)) {
      // A file is in the way: "Yes" to the replace question deletes it.
      bool skipped = false;
      create_output(nullptr, output_name, output_name_wide, header.mtime_dos, header.unpacked_size64,
                    &skipped);
      exists = false;
    }
    create_path(output_name, output_name_wide, true);
    created = make_directory(output_name, output_name_wide, header.attributes) == 0;
  }
  if (created) {
    output_complete = true;
  } else if (exists) {
    set_attributes_by_name(output_name, output_name_wide, header.attributes);
    output_complete = true;
  } else {
    log_error_unless_cancelled(get_message_text(MSG_CANNOT_CREATE_FOLDER), output_name);
    set_exit_code(EXIT_CREATE);
  }
  if (output_complete) {
    set_times_by_name(output_name, output_name_wide, options.set_mtime != 0 ? &header.mtime : nullptr,
                      options.set_ctime != 0 ? &header.ctime : nullptr,
                      options.set_atime != 0 ? &header.atime : nullptr);
  }
}

bool Extractor::extract_file(ArchiveReader& reader, ExtractionOptions& options, const char* name,
                             bool decode_only, bool write) {
  const EntryHeader& header = reader.file_header;
  const int64_t unpacked_size = header.unpacked_size64;
  const int64_t packed_size = header.packed_size64;
  bool quiet = false;

  // The output file. Destroyed while still open (its data failed), it is deleted.
  DiskFile output;
  if (write && is_test_run(options)) {
    quiet = true;  // decoded and checked, nothing written
  } else if (write) {
    bool skipped = false;
    if (!create_output(&output, output_name, output_name_wide, header.mtime_dos, unpacked_size, &skipped)) {
      write = false;
      if (!skipped) {
        log_error_unless_cancelled(get_message_text(MSG_CANNOT_CREATE), output_name);
        set_exit_code(EXIT_CREATE);
      }
    }
  }
  if (!write && reader.is_solid) {
    decode_only = true;
    quiet = true;
    write = true;
  }

  // The data.
  if (write) {
    if (!decode_only) {
      if (output.is_open() && output.is_device()) report_write_error(output_name);
      extracted_count++;
    }
    channel.packed_read = 0;
    channel.unpacked_written = 0;
    channel.unpacked_crc = 0xFFFFFFFFu;
    channel.packed_crc = 0xFFFFFFFFu;
    channel.set_decryption(has_flag(header, FILE_ENCRYPTED) ? header.unpack_version : 0, entry_password,
                           has_flag(header, FILE_SALT) ? header.salt : nullptr);
    channel.packed_remaining = packed_size;
    channel.set_files(&reader, &output);
    channel.skip_write = quiet;
    channel.skip_crc = decode_only;

    bool preallocated = false;
    if (!quiet && !reader.header_broken && expands_moderately(unpacked_size, packed_size) &&
        (unpacked_size < PREALLOCATE_LARGE || channel.progress_total > packed_size)) {
      output.set_length_and_rewind(unpacked_size);
      preallocated = true;
    }

    if (!has_flag(header, FILE_SPLIT_BEFORE)) {
      if (header.method == METHOD_STORE) {
        channel.copy_stored(unpacked_size);
      } else {
        // Other versions than 29 and 36 get here only in a solid archive, decoded without
        // output; unpack returns at once for them.
        decoder.expected_size = unpacked_size;
        decoder.unpack(header.unpack_version, has_flag(header, FILE_SOLID));
      }
    }
    if (reader.is_open()) reader.skip_block();
    // Data that ended short of the declared size leaves no preallocated tail behind.
    if (preallocated && channel.unpacked_written < unpacked_size) {
      output.seek_or_stop(0, channel.unpacked_written);
      output.truncate_here();
    }

    bool crc_failed = false;
    if (!decode_only && channel.unpacked_crc != ~header.data_crc) {
      int message = has_flag(header, FILE_ENCRYPTED) ? MSG_ENCRYPTED_CRC_FAILED : MSG_CRC_FAILED;
      log_error_unless_cancelled(get_message_text(message), name);
      crc_failed = true;
      set_exit_code(EXIT_CRC);
    }
    if (!quiet && !crc_failed) {
      // Times and attributes go through the handle of the file just written, before it is
      // closed: a name swapped for a link in between cannot pass them on to another file.
      output.set_times(options.set_mtime != 0 ? &header.mtime : nullptr,
                       options.set_ctime != 0 ? &header.ctime : nullptr,
                       options.set_atime != 0 ? &header.atime : nullptr);
      output.set_attributes(header.attributes);
      output.close();
      output_complete = true;
    }
    channel.destination = nullptr;
  }
  return finish_entry(reader, write);
}

bool Extractor::finish_entry(ArchiveReader& reader, bool written) {
  if (channel.volume_failed || !reader.is_open()) return false;
  // An entry without output in a non-solid archive: its data is passed over.
  if (!written && !reader.is_solid) reader.skip_block();
  return true;
}
