// "ACL" and "STM" sub-blocks. The output they belong to was finished and closed before they
// came; it is opened again through handles that do not follow a link at the end of its name,
// so that a link put in its place since cannot carry a descriptor, a stream, times or
// attributes to another file.
#include "extract/service_blocks.h"

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "extract/comment_reader.h"
#include "extract/security_descriptor.h"
#include "fs/directories.h"
#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/os.h"
#include "fs/paths.h"
#include "fs/strings.h"

void apply_service_block(const ExtractionOptions& options, ArchiveReader& reader, const char* name,
                         const char16_t* wide) {
  const char* block = reader.sub_header.name;
  if (options.process_security && equal(block, "ACL") == 0) {
    apply_security(reader, name, wide);
  } else if (equal(block, "STM") == 0) {
    write_stream(reader, name, wide);
  }
}

void apply_security(ArchiveReader& reader, const char* name, const char16_t* wide) {
  // Systems without security descriptors have nothing to set.
  if (os::windows_nt_major() == 0) return;
  // Bounded before anything is read into memory.
  const int64_t size = reader.sub_header.unpacked_size64;
  if (size < SECURITY_DESCRIPTOR_MIN_SIZE || size > SECURITY_DESCRIPTOR_LIMIT) {
    set_exit_code(EXIT_CRC);
    return;
  }
  ByteBuffer data;
  if (!read_service_data(reader, &data, nullptr)) return;
  uint32_t parts = 0;
  if (!check_security_descriptor(data.data(), data.length(), &parts)) {
    set_exit_code(EXIT_CRC);
    return;
  }
  // Only the parts the descriptor has: setting a list it does not carry would remove the
  // file's list, which leaves the file open to everyone. The back end enables the privileges
  // around its call and leaves the system list out when it cannot have them.
  const uint32_t length = static_cast<uint32_t>(data.length());
  const bool set = use_wide_call(wide) ? os::set_file_security_wide(wide, data.data(), length, parts)
                                       : os::set_file_security(name, data.data(), length, parts);
  if (!set) set_exit_code(EXIT_WARNING);
}

bool make_stream_path(const char16_t* main_path, const uint8_t* extra, size_t extra_size, char16_t* out) {
  const size_t main_length = wide_length(main_path);
  if (main_length == 0) return false;
  size_t length = 0;
  if (main_length == 1) {
    out[length++] = '.';
    out[length++] = '\\';
  }
  const size_t count = extra_size / 2;
  if (length + main_length + count >= static_cast<size_t>(STREAM_PATH_SIZE)) return false;
  copy_wide_n(out + length, main_path, main_length);
  length += main_length;
  char16_t* stream = out + length;
  bytes_to_wide(extra, stream, count);
  stream[count] = 0;
  if (stream[0] != ':') return false;
  make_safe_path_wide(stream + 1, stream + 1);
  return stream[1] != 0 && stream[1] != ':';
}

void write_stream(ArchiveReader& reader, const char* name, const char16_t* wide) {
  // Only systems with security descriptors have alternate streams.
  if (os::windows_nt_major() == 0) return;
  // The main file's path in wide characters, from the wide name when the entry has one.
  char16_t main_path[NAME_SIZE];
  if (wide != nullptr && wide[0] != 0) {
    copy_wide_n(main_path, wide, NAME_SIZE - 1);
    main_path[NAME_SIZE - 1] = 0;
  } else if (!ansi_to_wide(name, main_path, NAME_SIZE)) {
    main_path[0] = 0;
  }
  // The stream's path: the main path followed by the stream name, made safe.
  char16_t path[STREAM_PATH_SIZE];
  const ByteBuffer& extra = reader.sub_header.extra_data;
  if (!make_stream_path(main_path, extra.data(), extra.length(), path)) {
    set_exit_code(EXIT_CRC);
    return;
  }
  // The main file through a handle of its own: attribute access opens a read-only file too.
  const os::FileHandle main_file =
      os::create_file_wide(main_path, os::ACCESS_ATTRIBUTES, os::SHARE_READ | os::SHARE_WRITE,
                           os::DISPOSITION_OPEN_EXISTING, os::FLAG_BACKUP_SEMANTICS | os::FLAG_OPEN_REPARSE_POINT);
  uint32_t attributes = 0;
  uint64_t creation = 0, access = 0, modification = 0;
  const bool found = main_file != os::INVALID_FILE &&
                     os::get_file_info(main_file, &attributes, &creation, &access, &modification);
  // A read-only main file would refuse a new stream.
  if (found && (attributes & os::ATTR_READONLY) != 0) {
    os::set_file_attributes(main_file, attributes & ~static_cast<uint32_t>(os::ATTR_READONLY));
  }
  // A stream file that is not closed is deleted with its object.
  char narrow[2 * STREAM_PATH_SIZE];
  if (!wide_to_ansi(path, narrow, sizeof(narrow))) narrow[0] = 0;
  DiskFile stream;
  stream.create_flags = os::FLAG_OPEN_REPARSE_POINT;
  if (stream.create_or_report(narrow, path) && read_service_data(reader, nullptr, &stream)) stream.close();
  // Writing the stream changed the main file's times.
  if (found) {
    os::set_file_times(main_file, &creation, &access, &modification);
    os::set_file_attributes(main_file, attributes);
  }
  if (main_file != os::INVALID_FILE) os::close_file(main_file);
}
