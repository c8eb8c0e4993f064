// The Extractor on archives written by the ArchiveWriter, extracted into scratch\dest: stored
// files and folders with their attributes and times, CRC failures, entries it must not or
// cannot write, names that try to leave the destination, the replace and password questions.
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extraction_options.h"
#include "extract/extractor.h"
#include "fs/directories.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "support/lz_stream_writer.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "support/test_archive.h"

namespace {

// Listing values are file contents; a directory gets this marker in place of contents.
constexpr const char* FOLDER = "<folder>";

// Builds the expected line from the message table with name as the argument, so the checks follow
// the message texts rather than fixed strings.
std::string message(int number, const std::string& name) {
  char text[1024];
  format(text, get_message_text(number), name.c_str());
  return text;
}

std::string pattern(size_t size) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(i * 13 + i / 509);
  return bytes;
}

// Only the fields down to the second go into the text, so comparisons ignore the three trailing
// fields of a TimeRecord.
std::string stamp(const TimeRecord& t) {
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
           t.second);
  return text;
}

class ExtractExtractor : public ScratchFolder {
 protected:
  using Listing = std::map<std::string, std::string>;

  void SetUp() override {
    ScratchFolder::SetUp();
    // run() changes the global error_reporter; restoring it in TearDown keeps this test's exit
    // code from leaking into later tests.
    saved_errors_ = error_reporter;
  }
  void TearDown() override {
    error_reporter = saved_errors_;
    ScratchFolder::TearDown();
  }

  std::string archive() const { return name("archive.zub"); }
  // With no argument the result ends in a backslash, and run() passes exactly that as the
  // destination path.
  std::string dest(const std::string& relative = "") const { return name("dest") + "\\" + relative; }

  // Extracts archive.zub into dest as the start dialog does; the exit code of the run.
  int32_t run(const char* mask = "*", const char* password = "") {
    std::error_code ignored;
    // The folder may already exist, so any error from creating it is ignored.
    std::filesystem::create_directories(native("dest"), ignored);
    // Clears the code before each run, so the returned exit code belongs to this run alone.
    reset_errors();
    ExtractionOptions options;
    copy_cut(options.command, "X", sizeof options.command);
    options.add_file_mask(mask);
    options.add_archive_name(archive().c_str(), nullptr);
    copy_cut(options.dest_path, dest().c_str(), NAME_SIZE);
    copy_cut(options.password, password, PASSWORD_SIZE);
    options.set_mtime = options.set_ctime = options.set_atime = 4;
    Extractor extractor;
    extractor.extract_all(options);
    // The Extractor is local to this call, so its count is copied out before it goes away.
    extracted = extractor.extracted_count;
    return error_reporter.exit_code;
  }

  // Everything below relative: the path ("\" between folders, UTF-8) and the file's contents.
  Listing listing(const std::string& relative = "dest", bool recursive = true) const {
    Listing found;
    std::filesystem::path top = native(relative);
    std::error_code ignored;
    auto add = [&](const std::filesystem::path& path, bool is_dir) {
      // Separators are turned into backslashes so that keys match the archive's names on every
      // platform.
      std::string key = std::filesystem::relative(path, top, ignored).u8string();
      for (char& c : key) {
        if (c == '/') c = '\\';
      }
      if (is_dir) {
        found[key] = FOLDER;
      } else {
        std::ifstream in(path, std::ios::binary);
        found[key] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    };
    if (recursive) {
      for (auto it = std::filesystem::recursive_directory_iterator(top, ignored);
           it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        add(it->path(), it->is_directory());
      }
    } else {
      // The non-recursive form serves the check that nothing lands next to dest in the scratch
      // folder.
      for (const auto& item : std::filesystem::directory_iterator(top, ignored)) add(item.path(), item.is_directory());
    }
    return found;
  }

  std::vector<std::string> lines(bool errors) const {
    std::vector<std::string> result;
    for (const RecordingUi::Line& line : ui.lines) {
      if (line.error == errors) result.push_back(line.text);
    }
    return result;
  }

  RecordingUi ui;
  uint32_t extracted = 0;

 private:
  ErrorReporter saved_errors_;
};

const TimeRecord FOLDER_TIME = {2019, 3, 4, 5, 6, 8, 0, 0, 0};
const TimeRecord FILE_TIME = {2021, 6, 15, 10, 20, 30, 0, 0, 0};

TEST_F(ExtractExtractor, StoredFilesAndFoldersWithAttributesAndTimes) {
  const std::string big = pattern(200000);  // more than one stored-copy buffer
  {
    TestArchive zub(archive());
    EntryInfo folder = TestArchive::entry(u"docs", 0x10);
    zub.add_folder(folder);
    EntryInfo readme = TestArchive::entry(u"docs\\readme.txt", 0x21);
    readme.mtime = FILE_TIME;
    zub.add_file(readme, "read me");
    EntryInfo empty_folder = TestArchive::entry(u"empty", 0x10);
    empty_folder.mtime = FOLDER_TIME;
    zub.add_folder(empty_folder);
    zub.add_file(u"empty.bin", "");
    zub.add_file(u"big.bin", big);
    zub.add_file(u"sub/deeper/x.txt", "x");  // no folder entries: the folders are made
    zub.finish();
  }
  EXPECT_EQ(run(), EXIT_SUCCESS_CODE);
  EXPECT_EQ(listing(), (Listing{{"docs", FOLDER},
                                {"docs\\readme.txt", "read me"},
                                {"empty", FOLDER},
                                {"empty.bin", ""},
                                {"big.bin", big},
                                {"sub", FOLDER},
                                {"sub\\deeper", FOLDER},
                                {"sub\\deeper\\x.txt", "x"}}));
  // Six entries are counted: the folders made implicitly for sub\deeper\x.txt count for nothing
  // and get no Extracting line.
  EXPECT_EQ(extracted, 6u);
  std::vector<std::string> expected_lines;
  for (const char* entry : {"docs", "docs\\readme.txt", "empty", "empty.bin", "big.bin", "sub\\deeper\\x.txt"}) {
    expected_lines.push_back(message(MSG_EXTRACTING, entry));
  }
  EXPECT_EQ(lines(false), expected_lines);
  EXPECT_TRUE(lines(true).empty());

  // readme.txt was stored with attributes 0x21 and must come out read-only; big.bin, with default
  // attributes, must not.
  uint32_t attributes = get_attributes(dest("docs\\readme.txt").c_str(), nullptr);
  EXPECT_NE(attributes & os::ATTR_READONLY, 0u);
  EXPECT_EQ(get_attributes(dest("big.bin").c_str(), nullptr) & os::ATTR_READONLY, 0u);
  FindEntry found;
  ASSERT_TRUE(find_one(dest("docs\\readme.txt").c_str(), nullptr, found));
  EXPECT_EQ(stamp(found.mtime), stamp(FILE_TIME));
  ASSERT_TRUE(find_one(dest("empty").c_str(), nullptr, found));
  EXPECT_EQ(stamp(found.mtime), stamp(FOLDER_TIME));
}

TEST_F(ExtractExtractor, DataCrcFailureLeavesNoFile) {
  struct Case {
    uint16_t flags;
    const char* password;
    int message;
  };
  // bad.txt is stored with a CRC that does not fit its data, once plain and once encrypted with
  // the password given up front; the entries around it show that extraction goes on and that the
  // failed file is not left behind.
  const Case cases[] = {{0, "", MSG_CRC_FAILED}, {FILE_ENCRYPTED, "secret", MSG_ENCRYPTED_CRC_FAILED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case starts from an empty destination; run() creates it again.
    std::filesystem::remove_all(native("dest"));
    ui.lines.clear();
    {
      TestArchive zub(archive());
      zub.add_file(u"good.txt", "good");
      EntryInfo bad = TestArchive::entry(u"bad.txt");
      bad.flags = c.flags;
      zub.add_raw_entry(bad, "bad data", 8, 1);
      zub.add_file(u"after.txt", "after");
      zub.finish();
    }
    EXPECT_EQ(run("*", c.password), EXIT_CRC);
    EXPECT_EQ(listing(), (Listing{{"good.txt", "good"}, {"after.txt", "after"}}));
    EXPECT_EQ(lines(true), std::vector<std::string>{message(c.message, "bad.txt")});
    // The password came with the options, so no question may be asked.
    EXPECT_TRUE(ui.password_questions.empty());
  }
}

// Versions other than 29 and 36 are refused unless stored; in a solid archive they pass through
// the decoder without output and extraction goes on.
TEST_F(ExtractExtractor, EntriesThatCannotBeDecoded) {
  struct Case {
    uint8_t unpack_version, method;
    uint16_t main_flags;
    int32_t exit_code;
    Listing extracted;
  };
  // A non-stored entry of an unsupported version is refused with a warning, in a solid archive as
  // well, and last.txt is still extracted; stored at version 20 it is extracted like any other
  // entry.
  const Case cases[] = {
      {20, 0x33, 0, EXIT_WARNING, {{"first.txt", "1"}, {"last.txt", "3"}}},
      {26, 0x31, MAIN_SOLID, EXIT_WARNING, {{"first.txt", "1"}, {"last.txt", "3"}}},
      {20, METHOD_STORE, 0, EXIT_SUCCESS_CODE, {{"first.txt", "1"}, {"odd.bin", "data"}, {"last.txt", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.unpack_version) << " " << int(c.method) << " " << c.main_flags);
    std::filesystem::remove_all(native("dest"));
    ui.lines.clear();
    {
      TestArchive zub(archive(), c.main_flags);
      zub.add_file(u"first.txt", "1");
      EntryInfo odd = TestArchive::entry(u"odd.bin");
      odd.unpack_version = c.unpack_version;
      odd.method = c.method;
      zub.add_raw_entry(odd, "data", 4);
      zub.add_file(u"last.txt", "3");
      zub.finish();
    }
    EXPECT_EQ(run(), c.exit_code);
    EXPECT_EQ(listing(), c.extracted);
    std::vector<std::string> errors;
    if (c.method != METHOD_STORE) errors.push_back(message(MSG_UNKNOWN_METHOD, "odd.bin"));
    EXPECT_EQ(lines(true), errors);
  }
}

// Method-29 entries of a solid archive: each continues the decoder's window, so an entry that is
// not selected is still decoded (quietly), and one whose CRC fails leaves the next one intact.
TEST_F(ExtractExtractor, CompressedEntriesOfASolidArchive) {
  // The writer keeps one running expected text across entries, so each entry's own text is the
  // part of expected beyond the entries before it.
  test_stream::StreamWriter writer;
  writer.default_table_header();
  writer.literals("alpha beta gamma");
  writer.end_entry();
  const std::string a = writer.expected, packed_a = writer.take_entry();
  // Entry a is 16 bytes long, so a distance of 16 reaches its first byte, and 10 bytes copied from
  // there give "alpha beta".
  writer.match(10, 16);  // "alpha beta" from entry a
  writer.literals(" delta");
  writer.end_entry(true);
  const std::string b = writer.expected.substr(a.size()), packed_b = writer.take_entry();
  writer.default_table_header();
  writer.recent_match(0, 16);  // both entries before, as one distance
  writer.literals("!");
  writer.end_entry();
  const std::string c = writer.expected.substr(a.size() + b.size()), packed_c = writer.take_entry();

  struct Case {
    const char* mask;
    uint32_t b_crc_xor;
    int32_t exit_code;
    Listing extracted;
    std::vector<std::string> errors;
  };
  // Only c.txt selected still needs a and b decoded, since c copies from their data; flipping b's
  // CRC fails b alone while c comes out intact.
  const Case cases[] = {
      {"*", 0, EXIT_SUCCESS_CODE, {{"a.txt", a}, {"b.txt", b}, {"c.txt", c}}, {}},
      {"c.txt", 0, EXIT_SUCCESS_CODE, {{"c.txt", c}}, {}},
      {"*", 1, EXIT_CRC, {{"a.txt", a}, {"c.txt", c}}, {message(MSG_CRC_FAILED, "b.txt")}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.mask << " " << t.b_crc_xor);
    std::filesystem::remove_all(native("dest"));
    ui.lines.clear();
    {
      TestArchive zub(archive(), MAIN_SOLID);
      auto add = [&](const char16_t* name, const std::string& packed, const std::string& data, uint16_t flags,
                     uint32_t crc_xor) {
        EntryInfo info = TestArchive::entry(name);
        info.method = 0x33;
        info.unpack_version = 29;
        info.flags = flags;
        // The header's CRC is that of the unpacked data.
        zub.add_raw_entry(info, packed, data.size(),
                          crc32_of(packed.data(), packed.size()) ^ crc32_of(data.data(), data.size()) ^ crc_xor);
      };
      add(u"a.txt", packed_a, a, 0, 0);
      add(u"b.txt", packed_b, b, FILE_SOLID, t.b_crc_xor);
      add(u"c.txt", packed_c, c, FILE_SOLID, 0);
      zub.finish();
    }
    EXPECT_EQ(run(t.mask), t.exit_code);
    EXPECT_EQ(listing(), t.extracted);
    EXPECT_EQ(lines(true), t.errors);
  }
}

TEST_F(ExtractExtractor, NothingExtractedEndsWithAWarning) {
  struct Case {
    const char* label;
    const char16_t* name;
    uint16_t flags;
  };
  // Each case leaves nothing to extract: no entries, a versioned name that "*" does not match, or
  // a name with the reserved prefix. All three must end with a warning and no error line.
  const Case cases[] = {
      {"empty archive", nullptr, 0},
      {"versioned entry", u"f.txt;2", FILE_VERSION},  // "*" is no exact match
      {"reserved name", u"__ZUB_setup.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(native("dest"));
    {
      TestArchive zub(archive());
      if (c.name) {
        EntryInfo info = TestArchive::entry(c.name);
        info.flags = c.flags;
        zub.add_file(info, "data");
      }
      zub.finish();
    }
    EXPECT_EQ(run(), EXIT_WARNING);
    EXPECT_EQ(listing(), Listing{});
    EXPECT_TRUE(lines(true).empty());
  }
  // The versioned entry itself is extracted when the mask names it exactly.
  std::filesystem::remove_all(native("dest"));
  {
    TestArchive zub(archive());
    EntryInfo info = TestArchive::entry(u"f.txt;2");
    info.flags = FILE_VERSION;
    zub.add_file(info, "data");
    zub.finish();
  }
  // The same versioned entry comes out when the mask names it exactly.
  EXPECT_EQ(run("f.txt;2"), EXIT_SUCCESS_CODE);
  EXPECT_EQ(listing(), (Listing{{"f.txt;2", "data"}}));
}

// A Cancel handled while the first file is announced stops the run there; the run must not end
// as "nothing to extract", whose warning would hide the front end's user-break code.
TEST_F(ExtractExtractor, CancelBeforeTheFirstFileIsNoWarning) {
  {
    TestArchive zub(archive());
    zub.add_file(TestArchive::entry(u"first.txt"), "data");
    zub.finish();
  }
  // The cancelled state is set before the run and restored right after, so later tests run as
  // active.
  install_state.run_state = RUN_CANCELLED;
  const int32_t code = run();
  install_state.run_state = RUN_ACTIVE;
  EXPECT_EQ(code, EXIT_SUCCESS_CODE);
  EXPECT_EQ(extracted, 0u);
  EXPECT_EQ(listing(), Listing{});
}

TEST_F(ExtractExtractor, AuthenticityBlockStopsAtTheNextFile) {
  struct Case {
    const char* sub_block;  // or null for a bare block of block_type
    uint8_t block_type;
    bool stops;
  };
  // An AV sub-block and both bare authenticity block types stop the run before b.txt; an RR
  // sub-block does not.
  const Case cases[] = {{"AV", 0, true}, {nullptr, BLOCK_AV_A, true}, {nullptr, BLOCK_AV_B, true}, {"RR", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub_block ? c.sub_block : std::to_string(c.block_type));
    std::filesystem::remove_all(native("dest"));
    {
      TestArchive zub(archive());
      zub.add_file(u"a.txt", "a");
      if (c.sub_block) {
        zub.add_sub_block(c.sub_block, "signature");
      } else {
        zub.add_bare_block(c.block_type);
      }
      zub.add_file(u"b.txt", "b");
      zub.finish();
    }
    EXPECT_EQ(run(), EXIT_SUCCESS_CODE);
    Listing expected{{"a.txt", "a"}};
    if (!c.stops) expected["b.txt"] = "b";
    EXPECT_EQ(listing(), expected);
  }
}

// A folder entry meets an existing folder or a file, a file entry meets a folder.
TEST_F(ExtractExtractor, ThingsInTheWay) {
  struct Case {
    const char* label;
    bool existing_is_folder, entry_is_folder;
    char answer;
    const char* after;  // what "x" is afterwards
    int message;        // 0: no error
    int32_t exit_code;
    size_t questions;
  };
  // An existing folder for a folder entry needs no question. A file in the way is replaced after
  // Yes and kept after No, which fails with EXIT_CREATE. A folder in the way of a file cannot be
  // replaced even after Yes.
  const Case cases[] = {
      {"folder exists", true, true, 'N', FOLDER, 0, EXIT_SUCCESS_CODE, 0},
      {"file in the way, yes", false, true, 'Y', FOLDER, 0, EXIT_SUCCESS_CODE, 1},
      {"file in the way, no", false, true, 'N', "old", MSG_CANNOT_CREATE_FOLDER, EXIT_CREATE, 1},
      {"folder in the way of a file", true, false, 'Y', FOLDER, MSG_CANNOT_CREATE, EXIT_CREATE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(native("dest"));
    std::filesystem::create_directories(native("dest"));
    ui.lines.clear();
    ui.replace_questions.clear();
    ui.replace_answers = {{c.answer, ""}};
    if (c.existing_is_folder) {
      std::filesystem::create_directories(native("dest\\x"));
    } else {
      make_file("dest\\x", "old");
    }
    {
      TestArchive zub(archive());
      EntryInfo x = TestArchive::entry(u"x", c.entry_is_folder ? 0x10 : 0x20);
      x.mtime = FOLDER_TIME;
      if (c.entry_is_folder) {
        zub.add_folder(x);
      } else {
        zub.add_file(x, "new");
      }
      zub.finish();
    }
    EXPECT_EQ(run(), c.exit_code);
    // operator[] on the temporary listing yields an empty string when x is missing, which no case
    // expects.
    EXPECT_EQ(listing()["x"], c.after);
    EXPECT_EQ(ui.replace_questions.size(), c.questions);
    std::vector<std::string> errors;
    // The error names the full path under dest, not the entry's name.
    if (c.message != 0) errors.push_back(message(c.message, dest("x")));
    EXPECT_EQ(lines(true), errors);
    if (c.entry_is_folder && c.message == 0) {
      FindEntry found;
      ASSERT_TRUE(find_one(dest("x").c_str(), nullptr, found));
      EXPECT_EQ(stamp(found.mtime), stamp(FOLDER_TIME));
    }
  }
}

#ifdef _WIN32
// The absolute-path probes below are looked for at this root to prove nothing escaped there.
constexpr const char* ROOT = "C:\\";
#else
constexpr const char* ROOT = "/";
#endif

// Whatever the name says, nothing is written outside dest: parts that lead out are dropped,
// names that would leave nothing are refused, and names the file system would take for a
// device, a stream or a wildcard are reported and created with "_" instead.
TEST_F(ExtractExtractor, EntryNamesStayInsideTheDestination) {
  struct Case {
    const char16_t* name;
    const char* created;   // UTF-8, "\" between folders; null: nothing
    const char* reported;  // the name in "Cannot create %s"; null: no error
  };
  // Leading "..", drive, UNC and root parts are dropped. Device names, a colon after more than one
  // letter and wildcards are reported and written with "_". The same symbol that caf☺.txt keeps
  // becomes "_" in a folder whose file is reported, where it shows as "?". Names that would leave
  // nothing, such as ".." and "...", are refused and reported bare.
  const Case cases[] = {
      {u"..\\n1", "n1", nullptr},
      {u"..\\..\\up\\n2", "up\\n2", nullptr},
      {u"C:\\zub_escape_probe_3", "zub_escape_probe_3", nullptr},
      {u"\\\\srv\\share\\n4", "n4", nullptr},
      {u"\\zub_escape_probe_5", "zub_escape_probe_5", nullptr},
      {u"x\\..\\..\\n6", "n6", nullptr},
      {u"a:n7", "n7", nullptr},
      {u"CON", "CON_", "dest\\CON"},
      {u"dev\\aux.txt", "dev\\aux_.txt", "dest\\dev\\aux.txt"},
      {u"ab:n10", "ab_n10", "dest\\ab:n10"},
      {u"a?b", "a_b", "dest\\a?b"},
      {u"\x263A\\con.log", "_\\con_.log", "dest\\?\\con.log"},
      {u"caf\x263A.txt", u8"caf\u263A.txt", nullptr},
      {u"...", nullptr, "..."},
      {u"..", nullptr, ".."},
  };
  std::vector<std::string> contents_of;
  {
    TestArchive zub(archive());
    for (const Case& c : cases) {
      contents_of.push_back("entry " + std::to_string(contents_of.size()));
      zub.add_file(c.name, contents_of.back());
    }
    zub.finish();
  }
  // The refused and rewritten names make the whole run end with EXIT_CREATE.
  EXPECT_EQ(run(), EXIT_CREATE);

  Listing expected;
  std::vector<std::string> errors;
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    if (c.created) {
      std::string path = c.created;
      expected[path] = contents_of[i];
      // Adds every parent folder of the created path, so "dev\aux_.txt" adds "dev". The break at
      // cut 0 is needed because rfind from cut - 1 would then search the whole string again and
      // never end.
      for (size_t cut = path.rfind('\\'); cut != std::string::npos; cut = path.rfind('\\', cut - 1)) {
        expected[path.substr(0, cut)] = FOLDER;
        if (cut == 0) break;
      }
    }
    if (c.reported) {
      std::string reported = c.reported;
      // Names under dest are reported as full scratch paths; bare names such as "..." stay as they
      // are.
      if (reported.compare(0, 5, "dest\\") == 0) reported = name(reported);
      errors.push_back(message(MSG_CANNOT_CREATE, reported));
    }
  }
  EXPECT_EQ(listing(), expected);
  EXPECT_EQ(lines(true), errors);
  EXPECT_EQ(listing("", false), (Listing{{"archive.zub", contents("archive.zub")}, {"dest", FOLDER}}));
  for (const char* probe : {"zub_escape_probe_3", "zub_escape_probe_5"}) {
    std::error_code ignored;
    std::filesystem::path outside = std::string(ROOT) + probe;
    EXPECT_FALSE(std::filesystem::exists(outside, ignored)) << outside;
    // Removes any probe that did get out, so a failing run does not upset later runs.
    std::filesystem::remove(outside, ignored);
  }
}

TEST_F(ExtractExtractor, PasswordIsAskedOnceForEncryptedEntries) {
  struct Case {
    std::vector<std::string> answers;
    Listing extracted;
    std::vector<std::string> errors;
    int error_lines_counted;
    int32_t exit_code;
  };
  // With no answer the password question counts as cancelled.
  const Case cases[] = {
      // Cancelled: the archive ends at the first encrypted entry, still with a warning.
      {{}, {{"plain.txt", "plain"}}, {message(MSG_WRONG_PASSWORD, "e1.txt")}, 2, EXIT_WARNING},
      // Given (this program cannot decrypt, so both fail their CRC check).
      {{"pw"},
       {{"plain.txt", "plain"}, {"after.txt", "after"}},
       {message(MSG_ENCRYPTED_CRC_FAILED, "e1.txt"), message(MSG_ENCRYPTED_CRC_FAILED, "e2.txt")},
       2,
       EXIT_CRC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.size());
    std::filesystem::remove_all(native("dest"));
    ui.lines.clear();
    ui.password_questions.clear();
    ui.password_answers = c.answers;
    {
      TestArchive zub(archive());
      zub.add_file(u"plain.txt", "plain");
      for (const char16_t* name : {u"e1.txt", u"e2.txt"}) {
        EntryInfo encrypted = TestArchive::entry(name);
        encrypted.flags = FILE_ENCRYPTED;
        // Sixteen bytes of a fixed value declared as 5 unpacked bytes: whatever the key, the
        // result fails its CRC check.
        zub.add_raw_entry(encrypted, std::string(16, '\x5a'), 5);
      }
      zub.add_file(u"after.txt", "after");
      zub.finish();
    }
    // error_count is global and run() does not reset it, so the test compares the difference.
    int counted_before = install_state.error_count;
    EXPECT_EQ(run(), c.exit_code);
    EXPECT_EQ(install_state.error_count - counted_before, c.error_lines_counted);
    // One question covers both encrypted entries, whether it was answered or cancelled.
    EXPECT_EQ(ui.password_questions, std::vector<std::string>{"e1.txt"});
    EXPECT_EQ(listing(), c.extracted);
    EXPECT_EQ(lines(true), c.errors);
  }
}

TEST_F(ExtractExtractor, DeclaredSizes) {
  {
    TestArchive zub(archive());
    // Ten bytes stored, twenty declared: the CRC fits what is there, and so must the length.
    zub.add_raw_entry(TestArchive::entry(u"short.bin"), "0123456789", 20);
    EntryInfo huge = TestArchive::entry(u"huge.bin");
    // A declared size of 2^63 makes the header count as corrupt. The entry is skipped with an
    // error, after.txt still comes out, and the run ends with a warning.
    huge.expected_size = uint64_t{1} << 63;
    zub.add_raw_entry(huge, "tiny", uint64_t{1} << 63);
    zub.add_file(u"after.txt", "after");
    zub.finish();
  }
  EXPECT_EQ(run(), EXIT_WARNING);
  EXPECT_EQ(listing(), (Listing{{"short.bin", "0123456789"}, {"after.txt", "after"}}));
  EXPECT_EQ(lines(true), std::vector<std::string>{message(MSG_FILE_HEADER_CORRUPT, "huge.bin")});
}

TEST_F(ExtractExtractor, SolidArchiveDecodesUnselectedEntriesInStep) {
  // Only in the solid archive is the unselected a.txt still decoded and announced as skipped;
  // without MAIN_SOLID it passes silently.
  for (uint16_t main_flags : {uint16_t{MAIN_SOLID}, uint16_t{0}}) {
    SCOPED_TRACE(main_flags);
    std::filesystem::remove_all(native("dest"));
    ui.lines.clear();
    {
      TestArchive zub(archive(), main_flags);
      zub.add_file(u"a.txt", "a");
      zub.add_file(u"b.txt", "b");
      zub.finish();
    }
    EXPECT_EQ(run("b.txt"), EXIT_SUCCESS_CODE);
    EXPECT_EQ(listing(), (Listing{{"b.txt", "b"}}));
    std::vector<std::string> expected;
    if (main_flags != 0) expected.push_back(message(MSG_SKIPPING, "a.txt"));
    expected.push_back(message(MSG_EXTRACTING, "b.txt"));
    EXPECT_EQ(lines(false), expected);
  }
}

}  // namespace
