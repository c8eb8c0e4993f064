// Writes the seed corpus of the archive reader's fuzz target: small valid archives that between
// them reach every block type, name form, time group and the encrypted headers.
//   make_archive_reader_seeds tests/fuzz/corpus/archive_reader
#include <stdio.h>

#include <string>

#include "support/block_bytes.h"
#include "support/xor_decryptor.h"
#include "seed_file.h"

using namespace block_bytes;

namespace {

// Starts from a default Entry and sets only the name, data and flags, so every other field keeps
// whatever the default is.
Entry file_entry(const std::string& name, const std::string& data, uint16_t flags = 0) {
  Entry e;
  e.name = name;
  e.data = data;
  e.flags = flags;
  return e;
}

// The folder and "dir/a.txt" follow a "CMT" sub block, so the fuzz target's comment read finds a
// comment before it walks the entries.
std::string plain() {
  Entry folder = file_entry("dir", "", FILE_DICT_MASK);
  folder.attributes = 0x10;
  return marker() + main_header(MAIN_SOLID) + sub_block("CMT", "Title=Seed") + entry(folder) +
         entry(file_entry("dir/a.txt", "hello")) + end_header(END_DATA_CRC | END_VOLUME_NUMBER);
}

// Puts 64 filler bytes before the marker, so the archive does not begin at offset 0.
std::string behind_a_module() { return std::string(64, 'M') + plain(); }

std::string names_and_times() {
  Entry utf8 = file_entry("d/\xC3\xA9.txt", "x", FILE_UNICODE | FILE_EXT_TIME);
  // mtime with three tick bytes and a second more, ctime and atime with theirs, no arctime.
  utf8.ext_time = u16(0xFBB3) + "\x07\x08\x09" + u32(0x5A8C6C00) + "\x01\x02\x03" + u32(0x5A8C6C00) + "\x04\x05\x06";
  // The name holds a narrow part, a zero byte and bytes after it, which is the compact name form
  // that FILE_UNICODE brings in.
  Entry compact = file_entry(std::string("abc\0\x04\xC0\x80\x10", 8), "y", FILE_UNICODE | FILE_SALT);
  compact.salt = "saltsalt";
  // An unpacked size of 0xFFFFFFFF fills the low word completely, with FILE_LARGE set and a tail
  // after the header.
  Entry large = file_entry("large", "z", FILE_LARGE | FILE_PARTIAL_CRC);
  large.unpacked_size = 0xFFFFFFFF;
  large.tail = "tail";
  // An unpack version of 15 and a host number of 7, with the folder's attribute value, give
  // normalize_attributes a case that plain() does not reach.
  Entry old_host = file_entry("old", "", 0);
  old_host.unpack_version = 15;
  old_host.host_os = 7;
  old_host.attributes = 0x10;
  return marker() + main_header() + entry(utf8) + entry(compact) + entry(large) + entry(old_host) + end_header();
}

std::string sub_blocks_and_other_types() {
  Entry stream;
  stream.type = BLOCK_SUB;
  stream.name = "STM";
  stream.attributes = 0;
  stream.extra_data = ":stream";
  stream.flags = FILE_SALT;
  stream.salt = "SALTSALT";
  stream.data = "data";
  return marker() + main_header() + block(0x77, BLOCK_LONG, u32(3)) + "add" + block(BLOCK_AV_A, 0, "") +
         entry(file_entry("f", "1")) + entry(stream) + sub_block("RR", "rr") + end_header(END_NEXT_VOLUME);
}

std::string old_comment() {
  // The leading u16(4) matches the four bytes of "text" that end the block.
  std::string comment = block(BLOCK_OLD_COMMENT, 0, u16(4) + u8(0x30) + u8(0) + u16(0) + "text");
  std::string main = block(BLOCK_MAIN, MAIN_OLD_COMMENT, u16(0) + u32(0) + comment);
  seal(main, MAIN_HEADER_SIZE);
  return marker() + main + entry(file_entry("after", "a")) + end_header();
}

// Encrypted with the fuzz target's stand-in cipher and its password "pw".
std::string encrypted_headers() {
  // Each sealed header gets its own salt, and each key comes from "pw", the password the fuzz
  // target copies into its options.
  const std::string salts[] = {"salt-one", "salt-two", "salt-end"};
  auto seal_with = [](const std::string& header, const std::string& salt) {
    return encrypted(header, salt, XorDecryptor::key_for("pw", reinterpret_cast<const uint8_t*>(salt.data())));
  };
  // A sub block named "CMT" puts the comment behind encrypted headers too.
  Entry comment = file_entry("CMT", "c");
  comment.type = BLOCK_SUB;
  Entry secret = file_entry("secret", "data");
  return marker() + main_header(MAIN_ENCRYPTED_HEADERS | MAIN_HAS_ENCVER, 36) +
         seal_with(entry_header(comment), salts[0]) + comment.data + seal_with(entry_header(secret), salts[1]) +
         secret.data + seal_with(end_header(END_ZERO_TAIL), salts[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // The && chain stops at the first seed that fails to be written, and main then returns 1.
  bool ok = write_seed(folder, "plain.zub", plain()) && write_seed(folder, "behind_a_module.zub", behind_a_module()) &&
            write_seed(folder, "names_and_times.zub", names_and_times()) &&
            write_seed(folder, "sub_blocks_and_other_types.zub", sub_blocks_and_other_types()) &&
            write_seed(folder, "old_comment.zub", old_comment()) &&
            write_seed(folder, "encrypted_headers.zub", encrypted_headers());
  return ok ? 0 : 1;
}
