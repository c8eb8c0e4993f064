/*
 * Reads a script file of up to 1 MB and turns it into the bytes to store as an archive comment. A
 * UTF-16 file with its FF FE mark is kept as raw little-endian units. Other text, with any UTF-8
 * mark removed, is decoded to UTF-16 and handed to encode_comment_text, whose result says whether
 * the bytes are wide. add_comment_file then passes the bytes and that flag to the archive writer.
 */
#include "cli/comment_file.h"

#include "cli/arguments.h"
#include "fs/disk_file.h"
#include "fs/strings.h"

namespace {

// 1 << 20 is 1,048,576 bytes.
constexpr size_t COMMENT_FILE_LIMIT = 1 << 20;

// Reads a whole file of at most limit bytes; false when it cannot be read or is larger.
bool read_small_file(const char16_t* name, ByteBuffer& out, size_t limit) {
  char narrow[NAME_SIZE];
  narrow_name(name, narrow, sizeof(narrow));
  DiskFile file;
  if (!file.open(name, narrow)) return false;
  int64_t size = file.size();
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  out.resize(static_cast<size_t>(size));
  // An empty file succeeds without a read, and a short read fails.
  return size == 0 || file.read(out.data(), static_cast<uint32_t>(size)) == size;
}

}  // namespace

bool load_comment_file(const char16_t* file_name, ByteBuffer& bytes, bool* wide) {
  ByteBuffer text;
  if (!read_small_file(file_name, text, COMMENT_FILE_LIMIT)) return false;
  const uint8_t* data = text.data();
  size_t size = text.length();
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    bytes.clear();
    // The mark is dropped and an odd last byte is cut, so only whole units remain: 7 bytes give 5
    // after the mark and 4 are stored.
    bytes.append(data + 2, (size - 2) & ~static_cast<size_t>(1));
    *wide = true;
    return true;
  }
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    data += 3;
    size -= 3;
  }
  // A zero is appended because decode_utf8 is given a terminated string. The length passed on is
  // taken by wide_length, so it ends at the first zero unit.
  ByteBuffer terminated;
  terminated.append(data, size);
  terminated.push_back(0);
  WideBuffer units;
  units.resize(size + 1);
  decode_utf8(reinterpret_cast<const char*>(terminated.data()), units.data(), size + 1);
  *wide = encode_comment_text(units.data(), wide_length(units.data()), bytes);
  return true;
}

bool add_comment_file(ArchiveWriter& writer, const char16_t* file_name, const CommentCoding& coding) {
  ByteBuffer bytes;
  bool wide = false;
  if (!load_comment_file(file_name, bytes, &wide)) return false;
  return writer.add_comment(bytes.data(), static_cast<uint32_t>(bytes.length()), wide, coding);
}
