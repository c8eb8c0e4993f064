// "STM" and "ACL" sub-blocks after an entry: the stream's path (table), the descriptor checks
// (table), and both applied by the Extractor to what it has just written, with the cases it
// must refuse. On POSIX a stream is a file named "file:stream", as under Wine.
#include <string.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extraction_options.h"
#include "extract/extractor.h"
#include "extract/security_descriptor.h"
#include "extract/service_blocks.h"
#include "fs/directories.h"
#include "fs/error_reporter.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "pack/service_block_writer.h"
#include "support/parsed_blocks.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "support/test_archive.h"

namespace {

std::string utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string le16(uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }

// --- Security descriptors in the self-relative form ---------------------------------------------

constexpr uint16_t DACL_PRESENT = 0x0004, SACL_PRESENT = 0x0010, SELF_RELATIVE = 0x8000;

std::string sid(uint8_t authority, std::vector<uint32_t> sub_authorities) {
  std::string s{1, static_cast<char>(sub_authorities.size()), 0, 0, 0, 0, 0, static_cast<char>(authority)};
  for (uint32_t sub : sub_authorities) s += le32(sub);
  return s;
}
const std::string ADMINISTRATORS = sid(5, {32, 544});
const std::string SYSTEM = sid(5, {18});
const std::string EVERYONE = sid(1, {0});

std::string ace(uint8_t type, uint32_t mask, const std::string& who) {
  return std::string{static_cast<char>(type), 0} + le16(static_cast<uint32_t>(8 + who.size())) + le32(mask) + who;
}
std::string acl(const std::string& aces, int count) {
  return std::string{2, 0} + le16(static_cast<uint32_t>(8 + aces.size())) + le16(count) + le16(0) + aces;
}
const std::string FULL_TO_EVERYONE = acl(ace(0, 0x1F01FF, EVERYONE), 1);

// The header, then each part that is not empty in the order owner, group, system list, access
// list. A present access list left empty is the null list (offset 0).
std::string descriptor(uint16_t control, const std::string& owner, const std::string& group, const std::string& dacl,
                       const std::string& sacl = "") {
  std::string body;
  uint32_t offsets[4] = {};
  const std::string* parts[4] = {&owner, &group, &sacl, &dacl};
  for (int i = 0; i < 4; i++) {
    if (parts[i]->empty()) continue;
    offsets[i] = static_cast<uint32_t>(20 + body.size());
    body += *parts[i];
  }
  return std::string{1, 0} + le16(control) + le32(offsets[0]) + le32(offsets[1]) + le32(offsets[2]) +
         le32(offsets[3]) + body;
}
const std::string SOUND = descriptor(SELF_RELATIVE | DACL_PRESENT, ADMINISTRATORS, SYSTEM, FULL_TO_EVERYONE);

std::string with_u32(std::string bytes, size_t at, uint32_t value) {
  bytes.replace(at, 4, le32(value));
  return bytes;
}

TEST(ExtractSecurityDescriptor, Checks) {
  const uint32_t owner_group_dacl = os::SECURITY_OWNER | os::SECURITY_GROUP | os::SECURITY_DACL;
  std::string bad_revision = SOUND;
  bad_revision[0] = 2;
  std::string zero_size_entry = SOUND;
  zero_size_entry.replace(20 + 16 + 12 + 8 + 2, 2, le16(0));  // the access entry's own size
  std::string entry_past_list = SOUND;
  entry_past_list.replace(20 + 16 + 12 + 8 + 2, 2, le16(24));
  std::string too_many_sub_authorities = SOUND;
  too_many_sub_authorities[20 + 1] = 16;
  std::string list_revision_1 = SOUND;
  list_revision_1[20 + 16 + 12] = 1;
  // Owner and group at one SID: every part lies inside, yet the system's reckoning (each part
  // counted once more) goes past the data until room for it follows.
  const std::string shared_sid = with_u32(SOUND, 8, 20);
  struct Case {
    const char* what;
    std::string bytes;
    bool sound;
    uint32_t parts;
  };
  const Case cases[] = {
      {"owner, group and access list", SOUND, true, owner_group_dacl},
      {"null access list only", descriptor(SELF_RELATIVE | DACL_PRESENT, "", "", ""), true, os::SECURITY_DACL},
      {"with a system list", descriptor(SELF_RELATIVE | DACL_PRESENT | SACL_PRESENT, ADMINISTRATORS, SYSTEM,
                                        FULL_TO_EVERYONE, acl(ace(2, 0x1F01FF, EVERYONE), 1)),
       true, owner_group_dacl | os::SECURITY_SACL},
      {"access list not marked present", descriptor(SELF_RELATIVE, ADMINISTRATORS, "", FULL_TO_EVERYONE), true,
       os::SECURITY_OWNER},
      {"too short", SOUND.substr(0, 19), false, 0},
      {"header alone", SOUND.substr(0, 20), false, 0},  // its offsets point past the end
      {"wrong revision", bad_revision, false, 0},
      {"not self-relative", descriptor(DACL_PRESENT, ADMINISTRATORS, SYSTEM, FULL_TO_EVERYONE), false, 0},
      {"owner past the end", with_u32(SOUND, 4, static_cast<uint32_t>(SOUND.size()) - 4), false, 0},
      {"owner inside the header", with_u32(SOUND, 4, 4), false, 0},
      {"access list past the end", with_u32(SOUND, 16, static_cast<uint32_t>(SOUND.size()) - 6), false, 0},
      {"16 sub-authorities", too_many_sub_authorities, false, 0},
      {"list revision 1", list_revision_1, false, 0},
      {"entry of size 0", zero_size_entry, false, 0},
      {"entry past its list", entry_past_list, false, 0},
      {"declared length beyond the data", shared_sid, false, 0},
      {"declared length within the data", shared_sid + std::string(16, 0), true, owner_group_dacl},
      {"at the bound", SOUND + std::string(SECURITY_DESCRIPTOR_LIMIT - SOUND.size(), 0), true, owner_group_dacl},
      {"over the bound", SOUND + std::string(SECURITY_DESCRIPTOR_LIMIT + 1 - SOUND.size(), 0), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t parts = 0xFF;
    EXPECT_EQ(check_security_descriptor(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &parts),
              c.sound);
    if (c.sound) {
      EXPECT_EQ(parts, c.parts);
    }
  }
}

// --- The stream's path ----------------------------------------------------------------------

TEST(ExtractStreamPath, Rules) {
  const std::u16string long_main(1000, u'm');
  const std::u16string x24(24, u'x'), x1021(1021, u'x');
  struct Case {
    const char* what;
    std::u16string main;
    std::string extra;
    std::u16string expected;  // empty: refused
  };
  const Case cases[] = {
      {"plain", u"d\\a.txt", utf16(u":s"), u"d\\a.txt:s"},
      {"parent folders", u"d\\a.txt", utf16(u":..\\..\\x"), u"d\\a.txt:x"},
      {"drive and root", u"d\\a.txt", utf16(u":C:\\x"), u"d\\a.txt:x"},
      {"one-letter file", u"b", utf16(u":s"), u".\\b:s"},
      {"odd last byte ignored", u"a", utf16(u":s") + "!", u".\\a:s"},
      {"ends at a zero unit", u"a.txt", utf16(std::u16string(u":s\0t", 4)), u"a.txt:s"},
      {"no colon", u"a.txt", utf16(u"s"), u""},
      {"no name at all", u"a.txt", "", u""},
      {"the file's own data", u"a.txt", utf16(u"::$DATA"), u""},
      {"nothing left", u"a.txt", utf16(u":.."), u""},
      {"1,025 units", long_main, utf16(u":" + x24), long_main + u":" + x24},
      {"1,026 units", long_main, utf16(u":" + x24 + u"x"), u""},
      {"1,025 units with the prefix", u"b", utf16(u":" + x1021), u".\\b:" + x1021},
      {"1,026 units with the prefix", u"b", utf16(u":" + x1021 + u"x"), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct {
      char16_t path[STREAM_PATH_SIZE];
      char16_t guard[4];
    } out;
    memset(&out, 0x5A, sizeof(out));
    const bool made = make_stream_path(c.main.c_str(), reinterpret_cast<const uint8_t*>(c.extra.data()),
                                       c.extra.size(), out.path);
    EXPECT_EQ(made, !c.expected.empty());
    if (made) {
      EXPECT_EQ(std::u16string(out.path), c.expected);
    }
    for (char16_t unit : out.guard) EXPECT_EQ(unit, 0x5A5A);
  }
}

// --- Applied by the Extractor -----------------------------------------------------------------

const TimeRecord FILE_TIME = {2021, 6, 15, 10, 20, 30, 0, 0, 0};

std::string stamp(const TimeRecord& t) {
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

SubBlockInfo stream_block(const std::string& extra) {
  static std::string kept;  // the writer copies it when the block begins
  kept = extra;
  SubBlockInfo info;
  info.name = "STM";
  info.extra = reinterpret_cast<const uint8_t*>(kept.data());
  info.extra_size = kept.size();
  return info;
}

class ExtractServiceBlocks : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    saved_errors_ = error_reporter;
#ifndef _WIN32
    os::security_calls_for_tests() = os::SecurityCalls();
#endif
  }
  void TearDown() override {
    error_reporter = saved_errors_;
    // Under Wine the stream "b:s" is a file of its own, and a folder walk would join its name
    // to the folder's as a drive-relative path ("b:" and "s") and never get past it: it goes
    // by its full name first.
    std::error_code ignored;
    std::filesystem::remove(native("dest\\b:s"), ignored);
    ScratchFolder::TearDown();
  }

  std::string archive() const { return name("archive.zub"); }
  std::string dest(const std::string& relative = "") const { return name("dest") + "\\" + relative; }

  // Extracts archive.zub into dest (or, with in_dest, with dest as the current folder and no
  // destination path, as an installer does); the exit code.
  int32_t run(bool process_security = true, const char* password = "", bool in_dest = false) {
    std::error_code ignored;
    std::filesystem::create_directories(native("dest"), ignored);
    reset_errors();
    ExtractionOptions options;
    copy_cut(options.command, "X", sizeof options.command);
    options.add_file_mask("*");
    options.add_archive_name(archive().c_str(), nullptr);
    if (!in_dest) copy_cut(options.dest_path, dest().c_str(), NAME_SIZE);
    copy_cut(options.password, password, PASSWORD_SIZE);
    options.process_security = process_security;
    options.set_mtime = 4;
    std::unique_ptr<CurrentFolder> folder;
    if (in_dest) folder.reset(new CurrentFolder(native("dest")));
    Extractor extractor;
    extractor.extract_all(options);
    return error_reporter.exit_code;
  }

  std::string mtime_of(const std::string& relative) const {
    FindEntry found;
    if (!find_one(dest(relative).c_str(), nullptr, found)) return "<missing>";
    return stamp(found.mtime);
  }

  // Entries below the scratch folder other than the archive: what the run left outside dest.
  std::vector<std::string> outside_dest() const {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(native(""))) {
      std::string leaf = item.path().filename().u8string();
      if (leaf != "archive.zub" && leaf != "dest") found.push_back(leaf);
    }
    return found;
  }

  RecordingUi ui;

 private:
  ErrorReporter saved_errors_;
};

TEST_F(ExtractServiceBlocks, StreamsGoBesideTheFileWhoseTimeAndAttributesStay) {
  {
    TestArchive zub(archive());
    EntryInfo file = TestArchive::entry(u"a.txt", 0x21);  // read-only
    file.mtime = FILE_TIME;
    zub.add_file(file, "main data");
    zub.add_sub_block(stream_block(utf16(u":s")), "stream data");
    zub.add_sub_block(stream_block(utf16(u":..\\..\\x")), "not outside");
    zub.add_folder(TestArchive::entry(u"folder", 0x10));
    zub.add_sub_block(stream_block(utf16(u":f")), "folder stream");
    zub.finish();
  }
  EXPECT_EQ(run(), EXIT_SUCCESS_CODE);
  EXPECT_EQ(contents("dest\\a.txt:s"), "stream data");
  EXPECT_EQ(contents("dest\\a.txt:x"), "not outside");
  EXPECT_EQ(contents("dest\\folder:f"), "folder stream");
  EXPECT_EQ(contents("dest\\a.txt"), "main data");
  EXPECT_EQ(mtime_of("a.txt"), stamp(FILE_TIME));
  EXPECT_NE(get_attributes(dest("a.txt").c_str(), nullptr) & os::ATTR_READONLY, 0u);
  EXPECT_TRUE(outside_dest().empty());
  EXPECT_TRUE(ui.error_texts().empty());
}

// Without the ".\" a one-letter name before the colon would be taken for a drive.
TEST_F(ExtractServiceBlocks, OneLetterFileInTheCurrentFolder) {
  {
    TestArchive zub(archive());
    zub.add_file(u"b", "b data");
    zub.add_sub_block(stream_block(utf16(u":s")), "b stream");
    zub.finish();
  }
  EXPECT_EQ(run(true, "", true), EXIT_SUCCESS_CODE);
  EXPECT_EQ(contents("dest\\b:s"), "b stream");
  EXPECT_EQ(contents("dest\\b"), "b data");
}

TEST_F(ExtractServiceBlocks, StreamsRefused) {
  // The length of the output's path decides where 1,025 units are reached.
  std::u16string main_path;
  for (char c : dest("a.txt")) main_path.push_back(static_cast<unsigned char>(c));
  const size_t room = 1025 - main_path.size();
  struct Case {
    const char* what;
    std::string extra;
    std::string data;
    uint64_t unpacked_size;
    int32_t exit_code;
  };
  const Case cases[] = {
      {"no colon", utf16(u"s"), "x", 1, EXIT_CRC},
      {"the file's own data", utf16(u"::$DATA"), "x", 1, EXIT_CRC},
      {"1,026 units", utf16(u":" + std::u16string(room, u'x')), "x", 1, EXIT_CRC},
      // Accepted, then refused by the system: no name part may be that long.
      {"1,025 units", utf16(u":" + std::u16string(room - 1, u'x')), "x", 1, EXIT_CREATE},
      {"data short of its size", utf16(u":s"), "short", 10, EXIT_CRC},
      {"data CRC", utf16(u":s"), "x", 1, EXIT_CRC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(native("dest"));
    {
      TestArchive zub(archive());
      zub.add_file(u"a.txt", "main");
      zub.add_raw_sub_block(stream_block(c.extra), c.data, c.unpacked_size,
                            std::string(c.what) == "data CRC" ? 1 : 0);
      zub.finish();
    }
    EXPECT_EQ(run(), c.exit_code);
    // Nothing is left beside the file: no stream, and no file cut short.
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(native("dest"))) {
      files.push_back(item.path().filename().u8string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(contents("dest\\a.txt"), "main");
  }
}

#ifndef _WIN32
// A link already in the stream's place is not followed (Wine follows Unix links even so, which
// is why this runs on the host only).
TEST_F(ExtractServiceBlocks, LinkInAStreamsPlaceIsNotFollowed) {
  {
    TestArchive zub(archive());
    zub.add_file(u"a.txt", "main");
    zub.add_sub_block(stream_block(utf16(u":s")), "through the link");
    zub.finish();
  }
  make_file("target.txt", "target");
  std::filesystem::create_directories(native("dest"));
  std::filesystem::create_symlink(native("target.txt"), native("dest\\a.txt:s"));
  EXPECT_EQ(run(), EXIT_CREATE);
  EXPECT_EQ(contents("target.txt"), "target");
  EXPECT_EQ(contents("dest\\a.txt"), "main");
}
#endif

TEST_F(ExtractServiceBlocks, OnlyAfterAFinishedOutput) {
  {
    TestArchive zub(archive());
    zub.add_sub_block(stream_block(utf16(u":first")), "before any entry");
    zub.add_raw_entry(TestArchive::entry(u"bad.txt"), "bad", 3, 1);
    zub.add_sub_block(stream_block(utf16(u":s")), "after a CRC failure");
    zub.add_sub_block("ACL", SOUND);
    zub.finish();
  }
  EXPECT_EQ(run(), EXIT_CRC);
  EXPECT_TRUE(std::filesystem::is_empty(native("dest")));
  EXPECT_TRUE(outside_dest().empty());
#ifndef _WIN32
  EXPECT_EQ(os::security_calls_for_tests().count, 0);
#endif
}

TEST_F(ExtractServiceBlocks, SecurityDescriptors) {
  std::string broken = SOUND;
  broken[0] = 2;
  struct Case {
    const char* what;
    std::string data;
    uint64_t unpacked_size;
    bool process_security;
    int32_t exit_code;
    bool applied;
  };
  const Case cases[] = {
      {"sound", SOUND, SOUND.size(), true, EXIT_SUCCESS_CODE, true},
      {"not asked for", SOUND, SOUND.size(), false, EXIT_SUCCESS_CODE, false},
      {"not sound", broken, broken.size(), true, EXIT_CRC, false},
      // Zeros after it would still make a sound descriptor: only the size can tell.
      {"data short of its size", SOUND, SOUND.size() + 16, true, EXIT_CRC, false},
      {"shorter than any descriptor", SOUND.substr(0, 19), 19, true, EXIT_CRC, false},
      {"over the bound", SOUND + std::string(SECURITY_DESCRIPTOR_LIMIT, 0), SOUND.size() + SECURITY_DESCRIPTOR_LIMIT,
       true, EXIT_CRC, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(native("dest"));
    {
      TestArchive zub(archive());
      zub.add_file(u"a.txt", "main");
      SubBlockInfo info;
      info.name = "ACL";
      zub.add_raw_sub_block(info, c.data, c.unpacked_size);
      zub.finish();
    }
#ifndef _WIN32
    const int calls_before = os::security_calls_for_tests().count;
#endif
    EXPECT_EQ(run(c.process_security), c.exit_code);
    EXPECT_EQ(contents("dest\\a.txt"), "main");
#ifndef _WIN32
    const os::SecurityCalls& calls = os::security_calls_for_tests();
    EXPECT_EQ(calls.count - calls_before, c.applied ? 1 : 0);
    if (c.applied) {
      EXPECT_EQ(calls.parts, os::SECURITY_OWNER | os::SECURITY_GROUP | os::SECURITY_DACL);
      EXPECT_EQ(calls.length, SOUND.size());
      EXPECT_EQ(std::filesystem::path(calls.path), native("dest\\a.txt"));
    }
#endif
  }
}

// As zub writes them: the stream packed when that pays and encrypted with the password, the
// descriptor stored and encrypted; both need the password to be applied.
TEST_F(ExtractServiceBlocks, AsZubWritesThem) {
  std::string data;
  for (int i = 0; data.size() < 100000; i++) data += "line " + std::to_string(i % 97) + "\n";
  make_file("source.bin", data);
  {
    TestArchive zub(archive(), 0, "secret");
    zub.add_file(u"a.txt", "main");
    ServiceBlockWriter blocks(zub.writer(), 3, true);
    DiskFile source;
    ASSERT_TRUE(source.open(nullptr, name("source.bin").c_str()));
    EXPECT_EQ(blocks.add_stream(u":s", source), ADD_OK);
    EXPECT_TRUE(blocks.add_security(reinterpret_cast<const uint8_t*>(SOUND.data()), static_cast<uint32_t>(SOUND.size())));
    zub.finish();
  }
  std::vector<parsed::Block> blocks = parsed::parse_archive(contents("archive.zub"));
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[2].name_field, "STM");
  EXPECT_EQ(blocks[2].method, 0x33u);
  EXPECT_LT(blocks[2].packed_size, data.size() / 4);
  EXPECT_EQ(blocks[2].flags & (FILE_ENCRYPTED | FILE_SALT), FILE_ENCRYPTED | FILE_SALT);
  EXPECT_EQ(blocks[3].name_field, "ACL");
  EXPECT_EQ(blocks[3].method, 0x30u);
  EXPECT_EQ(blocks[3].flags & FILE_ENCRYPTED, FILE_ENCRYPTED);

  // Without the password in the options neither is applied, in silence.
  EXPECT_EQ(run(true, ""), EXIT_SUCCESS_CODE);
  EXPECT_EQ(contents("dest\\a.txt"), "main");
  EXPECT_EQ(contents("dest\\a.txt:s"), "<missing>");
#ifndef _WIN32
  EXPECT_EQ(os::security_calls_for_tests().count, 0);
#endif
  std::filesystem::remove_all(native("dest"));
  EXPECT_EQ(run(true, "secret"), EXIT_SUCCESS_CODE);
  EXPECT_EQ(contents("dest\\a.txt"), "main");
  EXPECT_EQ(contents("dest\\a.txt:s"), data);
#ifndef _WIN32
  EXPECT_EQ(os::security_calls_for_tests().count, 1);
#endif
}

}  // namespace
