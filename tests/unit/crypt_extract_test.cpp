// Encryption end to end inside the engine: archives written by the ArchiveWriter with a password
// (encrypted entries, encrypted headers) extracted by the Extractor with the right password,
// a wrong one, or none, given in the options or typed at the prompt.
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "crypt/key_derivation.h"
#include "extract/extractor.h"
#include "fs/crc32.h"
#include "fs/error_reporter.h"
#include "fs/messages.h"
#include "fs/strings.h"
#include "fs/user_interface.h"
#include "support/lz_stream_writer.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "support/test_archive.h"

namespace {

std::string message(int number, const std::string& name) {
  char text[1024];
  format(text, get_message_text(number), name.c_str());
  return text;
}

std::string pattern(size_t size, int seed) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(i * 13 + i / 509 + seed);
  return bytes;
}

EntryInfo encrypted(const char16_t* name) {
  EntryInfo info = TestArchive::entry(name);
  info.flags = FILE_ENCRYPTED;
  return info;
}

class CryptExtract : public ScratchFolder {
 protected:
  using Listing = std::map<std::string, std::string>;

  void SetUp() override {
    ScratchFolder::SetUp();
    saved_errors_ = error_reporter;
    key_cache.clear();
  }
  void TearDown() override {
    key_cache.clear();
    error_reporter = saved_errors_;
    ScratchFolder::TearDown();
  }

  std::string archive() const { return name("archive.zub"); }

  // Extracts archive.zub into dest; the exit code of the run.
  int32_t run(const char* password = "") {
    std::filesystem::remove_all(native("dest"));
    std::error_code ignored;
    std::filesystem::create_directories(native("dest"), ignored);
    ui.lines.clear();
    ui.password_questions.clear();
    reset_errors();
    ExtractionOptions options;
    copy_cut(options.command, "X", sizeof options.command);
    options.add_file_mask("*");
    options.add_archive_name(archive().c_str(), nullptr);
    copy_cut(options.dest_path, (name("dest") + "\\").c_str(), NAME_SIZE);
    copy_cut(options.password, password, PASSWORD_SIZE);
    Extractor extractor;
    extractor.extract_all(options);
    return error_reporter.exit_code;
  }

  Listing listing() const {
    Listing found;
    std::filesystem::path top = native("dest");
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::ifstream in(it->path(), std::ios::binary);
      found[it->path().filename().u8string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return found;
  }

  std::vector<std::string> errors() const { return ui.error_texts(); }

  std::string archive_bytes() const { return contents("archive.zub"); }

  RecordingUi ui;

 private:
  ErrorReporter saved_errors_;
};

TEST_F(CryptExtract, EncryptedStoredEntries) {
  const std::string big = pattern(200001, 1);  // more than one copy buffer, not whole units
  {
    TestArchive zub(archive(), 0, "secret");
    zub.add_file(u"plain.txt", "plain");
    zub.add_file(encrypted(u"e1.txt"), "hello");
    zub.add_file(encrypted(u"big.bin"), big);
    zub.add_file(encrypted(u"empty.txt"), "");
    zub.add_file(u"after.txt", "after");
    zub.finish();
  }
  // The data is not in the archive as it is.
  EXPECT_EQ(archive_bytes().find(big.substr(1000, 64)), std::string::npos);
  EXPECT_EQ(archive_bytes().find("hello"), std::string::npos);
  const Listing all = {{"plain.txt", "plain"}, {"e1.txt", "hello"}, {"big.bin", big}, {"empty.txt", ""},
                       {"after.txt", "after"}};

  struct Case {
    const char* name;
    const char* option;                 // options.password
    std::vector<std::string> answers;   // typed at the prompt
    int32_t exit_code;
    Listing extracted;
    std::vector<std::string> errors;
    std::vector<std::string> asked;
  };
  // An empty entry has no data to decrypt: its CRC holds whatever the password.
  const Case cases[] = {
      {"right in the options", "secret", {}, EXIT_SUCCESS_CODE, all, {}, {}},
      {"right at the prompt", "", {"secret"}, EXIT_SUCCESS_CODE, all, {}, {"e1.txt"}},
      {"wrong in the options",
       "Secret",
       {},
       EXIT_CRC,
       {{"plain.txt", "plain"}, {"empty.txt", ""}, {"after.txt", "after"}},
       {message(MSG_ENCRYPTED_CRC_FAILED, "e1.txt"), message(MSG_ENCRYPTED_CRC_FAILED, "big.bin")},
       {}},
      {"wrong at the prompt",
       "",
       {"secret!"},
       EXIT_CRC,
       {{"plain.txt", "plain"}, {"empty.txt", ""}, {"after.txt", "after"}},
       {message(MSG_ENCRYPTED_CRC_FAILED, "e1.txt"), message(MSG_ENCRYPTED_CRC_FAILED, "big.bin")},
       {"e1.txt"}},
      // Cancelled: the archive stops at the first encrypted entry.
      {"cancelled", "", {}, EXIT_WARNING, {{"plain.txt", "plain"}}, {message(MSG_WRONG_PASSWORD, "e1.txt")}, {"e1.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.password_answers = c.answers;
    EXPECT_EQ(run(c.option), c.exit_code);
    EXPECT_EQ(listing(), c.extracted);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(ui.password_questions, c.asked);
  }
}

TEST_F(CryptExtract, EncryptedHeaders) {
  {
    TestArchive zub(archive(), MAIN_ENCRYPTED_HEADERS, "secret");
    zub.add_file(u"secret-name.txt", "header only");
    zub.add_file(encrypted(u"both.txt"), "header and data");
    zub.finish();
  }
  EXPECT_EQ(archive_bytes().find("secret-name"), std::string::npos);
  const Listing all = {{"secret-name.txt", "header only"}, {"both.txt", "header and data"}};
  const std::string archive_name = archive();

  struct Case {
    const char* name;
    const char* option;
    std::vector<std::string> answers;
    int32_t exit_code;
    Listing extracted;
    std::vector<std::string> errors;
    size_t asked;
  };
  const Case cases[] = {
      {"right in the options", "secret", {}, EXIT_SUCCESS_CODE, all, {}, 0},
      // Asked once for the headers; the entries take the same password.
      {"right at the prompt", "", {"secret"}, EXIT_SUCCESS_CODE, all, {}, 1},
      // The first encrypted header fails its check: nothing at all comes out.
      {"wrong in the options", "secrets", {}, EXIT_CRC, {}, {message(MSG_ENCRYPTED_CRC_FAILED, archive_name)}, 0},
      {"wrong at the prompt", "", {"SECRET"}, EXIT_CRC, {}, {message(MSG_ENCRYPTED_CRC_FAILED, archive_name)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.password_answers = c.answers;
    EXPECT_EQ(run(c.option), c.exit_code);
    EXPECT_EQ(listing(), c.extracted);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(ui.password_questions, std::vector<std::string>(c.asked, archive_name));
  }
}

TEST_F(CryptExtract, EncryptedHeadersReadByTheReaderWithItsOwnDecryptor) {
  {
    TestArchive zub(archive(), MAIN_ENCRYPTED_HEADERS, "pw");
    zub.add_sub_block("CMT", "the comment");
    zub.add_file(u"a.txt", "aaa");
    zub.finish();
  }
  ExtractionOptions options;
  copy_cut(options.password, "pw", PASSWORD_SIZE);
  ArchiveReader reader(&options);
  ASSERT_TRUE(reader.open_archive(archive().c_str()));
  EXPECT_TRUE(reader.headers_encrypted);
  EXPECT_TRUE(reader.has_comment);
  EXPECT_EQ(reader.archive_header.encrypt_version, 29);
  std::vector<int> types;
  while (reader.read_block() > 0) {
    types.push_back(reader.current_type);
    // Every header after the main one: 8 bytes of salt, then whole 16-byte units.
    int64_t stored = reader.next_block - reader.block_start;
    if (reader.current_type == BLOCK_FILE) stored -= reader.file_header.packed_size64;
    if (reader.current_type == BLOCK_SUB) stored -= reader.sub_header.packed_size64;
    EXPECT_EQ((stored - 8) % 16, 0) << reader.current_type;
    reader.skip_block();
  }
  EXPECT_EQ(types, (std::vector<int>{BLOCK_SUB, BLOCK_FILE, BLOCK_END}));
  EXPECT_FALSE(reader.header_broken);
  EXPECT_EQ(error_reporter.exit_code, EXIT_SUCCESS_CODE);
}

// A solid group of compressed entries, each encrypted as a stream of its own: the decoder reads
// through the channel in many calls, and its state runs on from entry to entry.
TEST_F(CryptExtract, EncryptedEntriesOfASolidGroup) {
  test_stream::StreamWriter stream;
  stream.default_table_header();
  stream.literals(pattern(70000, 2));  // packed into more than one read of the decoder
  stream.end_entry();
  const std::string a = stream.expected, packed_a = stream.take_entry();
  stream.match(200, 60000);  // from entry a
  stream.literals("and more");
  stream.end_entry(true);
  const std::string b = stream.expected.substr(a.size()), packed_b = stream.take_entry();
  stream.default_table_header();
  stream.recent_match(0, 64);
  stream.literals("!");
  stream.end_entry();
  const std::string c = stream.expected.substr(a.size() + b.size()), packed_c = stream.take_entry();
  {
    TestArchive zub(archive(), MAIN_SOLID, "secret");
    auto add = [&](const char16_t* name, const std::string& packed, const std::string& data, uint16_t flags) {
      EntryInfo info = encrypted(name);
      info.method = 0x33;
      info.flags |= flags;
      // The header's CRC is that of the unpacked data.
      zub.add_raw_entry(info, packed, data.size(),
                        crc32_of(packed.data(), packed.size()) ^ crc32_of(data.data(), data.size()));
    };
    add(u"a.txt", packed_a, a, 0);
    add(u"b.txt", packed_b, b, FILE_SOLID);
    add(u"c.txt", packed_c, c, FILE_SOLID);
    zub.finish();
  }
  EXPECT_EQ(run("secret"), EXIT_SUCCESS_CODE);
  EXPECT_EQ(listing(), (Listing{{"a.txt", a}, {"b.txt", b}, {"c.txt", c}}));
  EXPECT_EQ(errors(), std::vector<std::string>{});

  EXPECT_EQ(run("secreT"), EXIT_CRC);
  EXPECT_EQ(listing(), Listing{});
  ASSERT_FALSE(errors().empty());
  EXPECT_EQ(errors()[0], message(MSG_ENCRYPTED_CRC_FAILED, "a.txt"));
}

using CryptExtractDeathTest = CryptExtract;

// No password for encrypted headers: the run ends as a user break.
TEST_F(CryptExtractDeathTest, EncryptedHeadersWithoutAPasswordStopTheRun) {
  {
    TestArchive zub(archive(), MAIN_ENCRYPTED_HEADERS, "secret");
    zub.add_file(u"a.txt", "aaa");
    zub.finish();
  }
  EXPECT_EXIT(
      {
        run("");
        exit(1);
      },
      testing::ExitedWithCode(EXIT_USER_BREAK), "");
}

}  // namespace
