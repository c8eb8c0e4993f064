// The archive comment and service data: stored, packed and encrypted comments, narrow and
// UTF-16 text, the cases that yield no comment, and the installer's script taken from it.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "extract/comment_reader.h"
#include "fs/crc32.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "pack/archive_writer.h"
#include "pack/byte_streams.h"
#include "startup/script_source.h"
#include "support/block_bytes.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"

namespace {

using namespace block_bytes;

// Starts the running CRC at all ones and inverts the result, so comment_block can store a correct
// data CRC and crc_xor can damage exactly the bits it names.
uint32_t crc_of(const std::string& data) { return ~crc32_update(0xFFFFFFFFu, data.data(), data.size()); }

// A "CMT" (or other) sub-block holding data as stored; crc_xor damages the data CRC.
std::string comment_block(const std::string& data, uint32_t attributes = 0, uint32_t crc_xor = 0,
                          uint32_t unpacked_size = ~0u, const char* block_name = "CMT") {
  Entry e;
  e.type = BLOCK_SUB;
  e.name = block_name;
  e.attributes = attributes;
  e.data = data;
  // The default of ~0u means the data's own length; an explicit larger size makes the block claim
  // more than it holds, e.g. "Title" is 5 bytes but claims 10.
  e.unpacked_size = unpacked_size == ~0u ? static_cast<uint32_t>(data.size()) : unpacked_size;
  // A crc_xor of 0 keeps the CRC right; any other value flips those bits, as 1 and 0x100 do in the
  // tests below.
  e.data_crc = crc_of(data) ^ crc_xor;
  return entry(e);
}

// Only the name is set; such a block is placed ahead of a comment to check that a comment after
// the first file block is not found.
Entry file_entry(const std::string& name) {
  Entry e;
  e.name = name;
  return e;
}

class ArchiveComment : public ScratchFolder {
 protected:
  // The base folder is set up first; reset_errors then gives each test a zero exit code to compare
  // against.
  void SetUp() override {
    ScratchFolder::SetUp();
    reset_errors();
    install_state.run_state = RUN_ACTIVE;
  }

  // Every call overwrites the same a.zub and returns its full path, so the hand-built cases reuse
  // one file in turn.
  std::string write(const std::string& bytes) {
    make_file("a.zub", bytes);
    return name("a.zub");
  }

  // The comment of an archive file; false when there is none.
  bool comment_of(const std::string& path, std::string& text, ExtractionOptions* options = nullptr) {
    // The text is copied from the buffer even when read_comment fails, which is why the failing
    // cases expect an empty string.
    ArchiveReader reader(options);
    if (!reader.open_archive(path.c_str())) return false;
    ByteBuffer buffer;
    bool found = read_comment(reader, buffer);
    text.assign(reinterpret_cast<const char*>(buffer.data()), buffer.length());
    return found;
  }

  std::vector<std::string> errors() const { return ui.error_texts(); }

  RecordingUi ui;
};

TEST_F(ArchiveComment, HandBuiltCases) {
  // Nine UTF-16LE code units take 18 bytes, and one extra byte "!" makes 19; the expected
  // "Script=ok" shows the odd byte being dropped.
  const std::string wide_nine = std::string("S\0c\0r\0i\0p\0t\0=\0o\0k\0", 18) + "!";  // 19 bytes
  struct Case {
    const char* what;
    std::string archive;
    bool found;
    std::string text;
    int exit_code;
  };
  // An old-form comment block carried inside a main header flagged MAIN_OLD_COMMENT; the case
  // built from it expects no comment and a zero exit code.
  const std::string old_comment = block(BLOCK_OLD_COMMENT, 0, u16(4) + u8(0x30) + u8(0) + u16(0) + "text");
  std::string old_main = block(BLOCK_MAIN, MAIN_OLD_COMMENT, u16(0) + u32(0) + old_comment);
  seal(old_main, MAIN_HEADER_SIZE);
  // Damaged data (wrong CRC, short data, no data, a gigabyte size) yields no comment with
  // EXIT_CRC. A comment after a file block, an empty comment or an unknown method yields no
  // comment with exit code 0.
  const Case cases[] = {
      {"stored narrow", marker() + main_header() + comment_block("Title=Demo") + end_header(), true, "Title=Demo", 0},
      {"UTF-16 with an odd byte", marker() + main_header() + comment_block(wide_nine, SUB_WIDE_TEXT) + end_header(),
       true, "Script=ok", 0},
      {"zero byte inside", marker() + main_header() + comment_block(std::string("a\0b", 3)) + end_header(), true,
       std::string("a\0b", 3), 0},
      {"data CRC mismatch", marker() + main_header() + comment_block("Title=Demo", 0, 1) + end_header(), false, "",
       EXIT_CRC},
      {"data short of its size", marker() + main_header() + comment_block("Title", 0, 0, 10) + end_header(), false,
       "", EXIT_CRC},
      {"no data for its size", marker() + main_header() + comment_block("", 0, 0, 10) + end_header(), false, "",
       EXIT_CRC},
      {"a size of gigabytes", marker() + main_header() + comment_block("Title", 0, 0, 0xFB000045u) + end_header(),
       false, "", EXIT_CRC},
      {"after the first file block", marker() + main_header() + entry(file_entry("f.txt")) +
       comment_block("Title=Late") + end_header(), false, "", 0},
      {"old form in the main header", marker() + old_main + end_header(), false, "", 0},
      {"after another sub-block", marker() + main_header() + sub_block("ACL", "x") + comment_block("T=1") +
       end_header(), true, "T=1", 0},
      {"empty", marker() + main_header() + comment_block("") + end_header(), false, "", 0},
      {"unknown method", marker() + main_header() + [] {
         // Size and CRC are correct here, so only the method value 0x36 separates this case from a
         // readable stored comment.
         Entry e;
         e.type = BLOCK_SUB;
         e.name = "CMT";
         e.attributes = 0;
         e.method = 0x36;
         e.data = "abc";
         e.unpacked_size = 3;
         e.data_crc = crc_of("abc");
         return entry(e);
       }() + end_header(), false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exit codes are cleared per case, so one case's EXIT_CRC cannot carry into the next one's
    // check.
    reset_errors();
    std::string text;
    EXPECT_EQ(comment_of(write(c.archive), text), c.found);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(error_reporter.exit_code, c.exit_code);
  }
}

TEST_F(ArchiveComment, ReaderPositionIsKeptAndServiceDataGoesToAFile) {
  ArchiveReader reader;
  ASSERT_TRUE(reader.open_archive(write(marker() + main_header() + comment_block("c") + comment_block("stream", 0, 0, ~0u, "STM") +
                                        entry(file_entry("f.txt")) + end_header())
                                      .c_str()));
  // read_comment must leave the reader where it was, so later block reads still start at the first
  // block after the main header.
  const int64_t before = reader.tell();
  ByteBuffer text;
  EXPECT_TRUE(read_comment(reader, text));
  EXPECT_EQ(reader.tell(), before);

  // Blocks are then read in order: the comment is skipped, and the next block must be the STM
  // sub-block whose data is written out.
  ASSERT_GT(reader.read_block(), 0);  // the comment
  reader.skip_block();
  ASSERT_GT(reader.read_block(), 0);
  ASSERT_STREQ(reader.sub_header.name, "STM");
  DiskFile out;
  ASSERT_TRUE(out.create(name("stream.bin").c_str()));
  EXPECT_TRUE(read_service_data(reader, nullptr, &out));
  EXPECT_TRUE(out.close());
  EXPECT_EQ(contents("stream.bin"), "stream");
}

// Comments as zub writes them: stored or packed, narrow or UTF-16, in the clear or encrypted
// with the headers.
TEST_F(ArchiveComment, WrittenCommentsReadBack) {
  // Each line is 13 + 1 + 9 = 23 bytes, so 200 lines give 4600 bytes of highly repetitive text
  // that packs well.
  std::string long_script;
  for (int i = 0; i < 200; i++) long_script += "Setup=program" + std::to_string(i % 7) + ".exe /S\r\n";
  const std::u16string unicode = u"Title=Gr\u00fc\u00dfe \u20ac\r\nText=\u00e9t\u00e9\r\n";
  struct Case {
    const char* what;
    int level;
    bool encrypt;
    bool unicode;
  };
  const Case cases[] = {{"stored", 0, false, false},       {"packed", 3, false, false}, {"packed best", 5, false, true},
                        {"stored UTF-16", 0, false, true}, {"encrypted", 3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_errors();
    DiskFile file;
    ASSERT_TRUE(file.create(name("w.zub").c_str()));
    {
      FileSink sink(file);
      ArchiveWriter writer(sink);
      if (c.encrypt) {
        ASSERT_TRUE(writer.set_password("pw"));
      }
      // Only the encrypted case also encrypts the headers; the comment coding is encrypted as
      // well.
      writer.begin_archive(c.encrypt ? MAIN_ENCRYPTED_HEADERS : 0);
      CommentCoding coding;
      coding.level = c.level;
      coding.encrypt = c.encrypt;
      if (c.unicode) {
        ASSERT_TRUE(writer.add_comment_text(unicode.data(), unicode.size(), coding));
      } else {
        ASSERT_TRUE(writer.add_comment(reinterpret_cast<const uint8_t*>(long_script.data()),
                                       static_cast<uint32_t>(long_script.size()), false, coding));
      }
      writer.end_archive();
    }
    ASSERT_TRUE(file.close());

    ExtractionOptions options;
    // The password is set only when the archive was written with one.
    if (c.encrypt) strcpy(options.password, "pw");
    std::string text;
    EXPECT_TRUE(comment_of(name("w.zub"), text, &options));
    // The UTF-16 text arrives in the ANSI code page (Windows-1252 here).
    EXPECT_EQ(text, c.unicode ? std::string("Title=Gr\xfc\xdf" "e \x80\r\nText=\xe9t\xe9\r\n") : long_script);
    EXPECT_EQ(error_reporter.exit_code, 0);
    // The unicode text is too short for this check, so only narrow packed cases test that the file
    // stays under 4600 / 4 = 1150 bytes.
    if (c.level > 0 && !c.unicode) {
      // Packed: the sub-block holds far fewer bytes than the text.
      EXPECT_LT(contents("w.zub").size(), long_script.size() / 4);
    }
  }
}

TEST_F(ArchiveComment, EncryptedCommentDataNeedsThePassword) {
  DiskFile file;
  ASSERT_TRUE(file.create(name("e.zub").c_str()));
  {
    FileSink sink(file);
    ArchiveWriter writer(sink);
    ASSERT_TRUE(writer.set_password("pw"));
    // Only the comment data is encrypted here, so the headers stay readable without a password.
    writer.begin_archive();  // headers in the clear, comment data encrypted
    CommentCoding coding;
    coding.encrypt = true;
    ASSERT_TRUE(writer.add_comment(reinterpret_cast<const uint8_t*>("Title=X"), 7, false, coding));
    writer.end_archive();
  }
  ASSERT_TRUE(file.close());
  std::string text;
  // With no password at all, the comment is just absent: exit code 0 and no UI lines.
  EXPECT_FALSE(comment_of(name("e.zub"), text));  // no password: nothing asked, nothing logged
  EXPECT_EQ(error_reporter.exit_code, 0);
  EXPECT_TRUE(ui.lines.empty());
  ExtractionOptions wrong;
  strcpy(wrong.password, "other");
  // A wrong password gives undecodable data, which shows up as EXIT_CRC rather than as silence.
  EXPECT_FALSE(comment_of(name("e.zub"), text, &wrong));
  EXPECT_EQ(error_reporter.exit_code, EXIT_CRC);
}

TEST_F(ArchiveComment, ScriptIsTheCommentWithAZeroAfterIt) {
  const std::string path = write(marker() + main_header() + comment_block("0123456789") + end_header());
  strcpy(install_state.module_path, path.c_str());
  read_script(install_state);
  ASSERT_EQ(install_state.script_length, 10);
  // Comparing 11 bytes checks that a terminating zero follows the 10 script bytes.
  EXPECT_EQ(memcmp(install_state.script_text, "0123456789", 11), 0);
  EXPECT_FALSE(install_state.script_damaged);
  // install_state is global, so the script buffer is freed and the fields are cleared, keeping the
  // next test from seeing this one's script.
  free(install_state.script_text);
  install_state.script_text = nullptr;
  install_state.script_length = 0;
}

// A damaged script is reported, not passed over: an installer must not run without it and end
// as a success.
TEST_F(ArchiveComment, DamagedScriptIsLoggedAndKeepsACrcExitCode) {
  // XOR with 0x100 breaks only the stored CRC; the data itself is intact.
  const std::string path = write(marker() + main_header() + comment_block("Title=Demo", 0, 0x100) + end_header());
  strcpy(install_state.module_path, path.c_str());
  read_script(install_state);
  EXPECT_EQ(install_state.script_length, 0);
  EXPECT_EQ(install_state.script_text, nullptr);
  EXPECT_TRUE(install_state.script_damaged);
  EXPECT_EQ(error_reporter.exit_code, EXIT_CRC);
  // Exactly one error is expected, and it must be the corrupt-comment message.
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], get_message_text(MSG_COMMENT_CORRUPT));
}

TEST_F(ArchiveComment, NoCommentIsNoScriptAndNoError) {
  // An archive with only a file block and no comment must leave the script empty without flagging
  // damage.
  const std::string path = write(marker() + main_header() + entry(file_entry("f.txt")) + end_header());
  strcpy(install_state.module_path, path.c_str());
  read_script(install_state);
  EXPECT_EQ(install_state.script_length, 0);
  EXPECT_FALSE(install_state.script_damaged);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(error_reporter.exit_code, 0);
}

}  // namespace
