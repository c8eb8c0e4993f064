// Volume sets written by VolumeSplitter, read back one volume at a time with the archive reader:
// the main flags and end block of every volume, its size, the split flags of the parts and the
// CRCs of the parts that go on, recomputed over their bytes; then the parts of every entry joined
// and compared with the same archive written whole.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "archive/volume_names.h"
#include "fs/crc32.h"
#include "pack/archive_writer.h"
#include "pack/lz_encoder.h"
#include "pack/packed_entry.h"
#include "pack/volume_set_names.h"
#include "pack/volume_splitter.h"
#include "support/generated_data.h"
#include "support/scratch_folder.h"
#include "support/time_record.h"

namespace {

// What goes into an archive, written the same way whole and as volumes.
struct Item {
  // FOLDER items carry no data, and a STREAM item has no entry name of its own.
  enum Kind { STORED, PACKED, FOLDER, STREAM } kind;  // STREAM: an "STM" sub-block
  std::string name;
  std::string data;
};

struct ArchivePlan {
  std::vector<Item> items;
  std::string comment;
  bool solid = false;
  // A null password leaves every entry unencrypted.
  const char* password = nullptr;  // the entries' data encrypted, with fixed salts
};

// The plan is written the same way for the whole archive and for the volume set, so their entries
// can be compared byte for byte.
void write_archive(ArchiveWriter& writer, const ArchivePlan& plan) {
  // A fixed salt, and fixed per-entry salts below, make the encrypted bytes identical in both
  // writes.
  static const uint8_t header_salt[SALT_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
  if (plan.password) {
    ASSERT_TRUE(writer.set_password(plan.password, header_salt));
  }
  writer.begin_archive(plan.solid ? MAIN_SOLID : 0);
  if (!plan.comment.empty()) {
    ASSERT_TRUE(writer.add_comment(reinterpret_cast<const uint8_t*>(plan.comment.data()),
                                   static_cast<uint32_t>(plan.comment.size()), false));
  }
  LzEncoder encoder(3);
  bool stream_open = false;
  for (size_t i = 0; i < plan.items.size(); i++) {
    const Item& item = plan.items[i];
    const uint8_t* data = reinterpret_cast<const uint8_t*>(item.data.data());
    uint8_t salt[SALT_SIZE];
    // Each entry gets its own salt from its index: entry 2 gets bytes 32, 33, 34 and so on.
    for (int k = 0; k < SALT_SIZE; k++) salt[k] = static_cast<uint8_t>(i * 16 + k);
    if (item.kind == Item::STREAM) {
      SubBlockInfo info;
      info.name = "STM";
      info.extra = reinterpret_cast<const uint8_t*>(":stream");
      info.extra_size = 7;
      ASSERT_TRUE(writer.add_sub_block(info, data, static_cast<uint32_t>(item.data.size())));
      continue;
    }
    // The name is widened one char at a time, which holds only for the ASCII names these tests
    // use.
    std::u16string name(item.name.begin(), item.name.end());
    EntryInfo info;
    info.name = name.c_str();
    info.attributes = 0x20;
    info.mtime = time_record(2021, 3, 4, 5, 6, 8);
    info.expected_size = item.data.size();
    // Folders are never marked encrypted, even when a password is set.
    if (plan.password && item.kind != Item::FOLDER) {
      info.flags = FILE_ENCRYPTED;
      info.salt = salt;
    }
    MemorySource source(data, item.data.size());
    if (item.kind == Item::FOLDER) {
      ASSERT_EQ(writer.add_directory(info), ADD_OK);
    } else if (item.kind == Item::STORED) {
      ASSERT_EQ(writer.add_file(info, source), ADD_OK);
    } else {
      PackOptions options;
      options.level = 3;
      // In a solid plan, each packed entry after the first continues the stream opened by the one
      // before. In a plain plan stream_open stays false, so no entry continues another.
      options.continue_solid = plan.solid && stream_open;
      options.next_continues = plan.solid;
      options.keep_larger = plan.solid;
      ASSERT_EQ(add_packed_file(writer, encoder, info, source, options), PACK_OK);
      stream_open = plan.solid;
    }
  }
  writer.end_archive();
}

// A file or sub-block as the reader gives it, with its data.
struct Block {
  // type holds the reader's block type, BLOCK_FILE or BLOCK_SUB, for the blocks this test keeps.
  int type = 0;
  uint16_t flags = 0;
  bool crc_ok = false;
  std::string name, salt, extra, data;
  int64_t packed = 0, unpacked = 0;
  uint32_t data_crc = 0, attributes = 0, mtime_dos = 0;
  uint8_t method = 0, version = 0;
  // header_size is used by check_and_join to decide whether the next block could have started in a
  // volume.
  uint16_t header_size = 0;
};

struct Volume {
  std::string name;
  int64_t archive_offset = 0, archive_size = 0;
  uint16_t main_flags = 0, end_flags = 0, volume_number = 0;
  uint8_t encrypt_version = 0;
  std::vector<Block> blocks;
};

// A Volume whose archive could not be opened comes back with its name only, after a failed
// expectation. The offset and size both leave out any installer module in front of the archive.
Volume read_volume(const std::string& name) {
  Volume v;
  v.name = name;
  ArchiveReader reader;
  EXPECT_TRUE(reader.open_archive(name.c_str())) << name;
  if (!reader.is_open()) return v;
  v.archive_offset = reader.sfx_offset;
  v.archive_size = reader.size() - reader.sfx_offset;
  v.main_flags = reader.archive_header.head_flags;
  v.encrypt_version = reader.archive_header.encrypt_version;
  // Reading stops at the end block, whose flags and volume number are kept, or when read_block
  // returns no further block.
  while (reader.read_block() > 0) {
    if (reader.current_type == BLOCK_END) {
      v.end_flags = reader.end_header.head_flags;
      v.volume_number = reader.end_header.volume_number;
      break;
    }
    Block b;
    b.type = reader.current_type;
    if (b.type == BLOCK_FILE || b.type == BLOCK_SUB) {
      const EntryHeader& e = b.type == BLOCK_FILE ? reader.file_header : reader.sub_header;
      b.flags = e.head_flags;
      // crc_ok compares the header CRC the reader computed with the one stored in the header.
      b.crc_ok = reader.computed_crc == e.head_crc;
      b.name = e.name;
      if (e.head_flags & FILE_SALT) b.salt.assign(reinterpret_cast<const char*>(e.salt), SALT_SIZE);
      b.extra.assign(reinterpret_cast<const char*>(e.extra_data.data()), e.extra_data.length());
      b.packed = e.packed_size64;
      b.unpacked = e.unpacked_size64;
      b.data_crc = e.data_crc;
      b.attributes = e.attributes;
      b.mtime_dos = e.mtime_dos;
      b.method = e.method;
      b.version = e.unpack_version;
      b.header_size = e.head_size;
      b.data.resize(static_cast<size_t>(b.packed));
      // The packed data lies just before the next block, so reading starts packed bytes before
      // next_block.
      reader.seek(0, reader.next_block - b.packed);
      EXPECT_EQ(reader.read(&b.data[0], static_cast<uint32_t>(b.packed)), b.packed);
    }
    v.blocks.push_back(b);
    // skip_block moves on to the next block, whatever the reads above left the position at.
    reader.skip_block();
  }
  return v;
}

// The set from its first volume on, each next name from the one before as a reader forms it.
std::vector<Volume> read_set(const std::string& first) {
  std::vector<Volume> set;
  std::string name = first;
  for (;;) {
    set.push_back(read_volume(name));
    const Volume& v = set.back();
    // The set ends at the first volume whose end block does not flag a next volume. The cap of 200
    // stops the loop if every volume claims one.
    if (!(v.end_flags & END_NEXT_VOLUME) || set.size() > 200) return set;
    char next[NAME_SIZE];
    copy_cut(next, name.c_str(), NAME_SIZE);
    // The next name is formed from the volume's own naming flag, so the test follows the names a
    // reader would look for, not the splitter's own list.
    EXPECT_TRUE(next_volume_name(next, !(v.main_flags & MAIN_NEW_NAMING)));
    name = next;
  }
}

// What every part of an entry shares with the whole entry: all but the split flags, the size
// and the CRC of the part.
void expect_same_fields(const Block& a, const Block& b) {
  // These flags are masked out because they differ between the parts of one entry.
  const uint16_t split = FILE_SPLIT_BEFORE | FILE_SPLIT_AFTER;
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.flags & ~split, b.flags & ~split);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.mtime_dos, b.mtime_dos);
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.salt, b.salt);
  EXPECT_EQ(a.extra, b.extra);
  EXPECT_EQ(a.unpacked, b.unpacked);
}

// An entry or sub-block with its parts joined.
struct Joined {
  Block whole;  // the first part's fields; the joined data, the last part's CRC
  int parts = 0;
};

// The rules of every volume: flags, end block, size (over the limit by at most over_by); a
// continuation opens its volume with the fields of the part before, a part that goes on ends its
// volume, fills it, and carries the CRC of its own bytes.
std::vector<Joined> check_and_join(const std::vector<Volume>& set, int64_t limit, bool new_naming,
                                   int64_t over_by = 0) {
  std::vector<Joined> joined;
  // pending holds FILE_SPLIT_AFTER of the last block read, carried across the boundary between
  // volumes.
  bool pending = false;
  for (size_t v = 0; v < set.size(); v++) {
    const Volume& volume = set[v];
    SCOPED_TRACE(volume.name);
    EXPECT_NE(volume.main_flags & MAIN_VOLUME, 0);
    EXPECT_EQ((volume.main_flags & MAIN_FIRST_VOLUME) != 0, v == 0);
    EXPECT_EQ((volume.main_flags & MAIN_NEW_NAMING) != 0, new_naming);
    EXPECT_EQ((volume.end_flags & END_NEXT_VOLUME) != 0, v + 1 < set.size());
    EXPECT_NE(volume.end_flags & END_VOLUME_NUMBER, 0);
    // Volume numbers count from 0 in the order the set is read.
    EXPECT_EQ(volume.volume_number, v);
    EXPECT_LE(volume.archive_size, limit + over_by);
    // A volume ends unsplit only when not even the start of the next block fits into it.
    if (v + 1 < set.size() && !volume.blocks.empty() && !set[v + 1].blocks.empty() &&
        !(volume.blocks.back().flags & FILE_SPLIT_AFTER)) {
      const Block& next = set[v + 1].blocks[0];
      // The next block's header plus one byte of data, or one 16-byte cipher unit when encrypted,
      // but no more than its packed size. A 40-byte header with packed size 0 needs 40 bytes. An
      // encrypted part of 64 bytes with a 50-byte header needs 66.
      const int64_t least = next.header_size + std::min<int64_t>(next.packed, (next.flags & FILE_ENCRYPTED) ? 16 : 1);
      EXPECT_GT(least, limit - volume.archive_size) << "moved on with room left";
    }
    for (size_t b = 0; b < volume.blocks.size(); b++) {
      const Block& block = volume.blocks[b];
      EXPECT_TRUE(block.crc_ok) << block.name;
      const bool before = (block.flags & FILE_SPLIT_BEFORE) != 0;
      const bool after = (block.flags & FILE_SPLIT_AFTER) != 0;
      // A continuation must be the first block of its volume and follow a part that went on.
      EXPECT_EQ(before, pending && b == 0) << block.name;
      if (before && !joined.empty()) {
        Block& whole = joined.back().whole;
        expect_same_fields(block, whole);
        whole.data += block.data;
        whole.packed += block.packed;
        // The last part's CRC replaces the others, because expect_same_entries compares it with
        // the CRC of the entry written whole.
        whole.data_crc = block.data_crc;
        joined.back().parts++;
      } else {
        // A new entry, or a continuation when nothing was joined yet, starts a Joined of one part.
        joined.push_back(Joined{block, 1});
      }
      if (after) {
        EXPECT_EQ(b + 1, volume.blocks.size()) << "a part that goes on ends its volume";
        EXPECT_EQ(block.data_crc, crc32_of(block.data.data(), block.data.size())) << block.name;
        const int64_t unit = (block.flags & FILE_ENCRYPTED) ? 16 : 1;
        // With limit 1100 and encrypted data, unit is 16, so the volume must exceed 1084 bytes:
        // less than one cipher unit may stay unused.
        EXPECT_GT(volume.archive_size, limit - unit) << "split before the volume was full";
      }
      if (block.flags & FILE_ENCRYPTED) {
        // Encrypted parts are cut only at whole 16-byte units.
        EXPECT_EQ(block.packed % 16, 0) << block.name;
      }
      pending = after;
    }
  }
  EXPECT_FALSE(pending) << "the last part goes on";
  return joined;
}

// Joined parts equal the entries of the archive written whole, header fields and bytes.
void expect_same_entries(const std::vector<Joined>& joined, const Volume& whole) {
  ASSERT_EQ(joined.size(), whole.blocks.size());
  for (size_t i = 0; i < joined.size(); i++) {
    const Block& a = joined[i].whole;
    const Block& b = whole.blocks[i];
    SCOPED_TRACE(b.name);
    expect_same_fields(a, b);
    EXPECT_EQ(a.packed, b.packed);
    EXPECT_EQ(a.data_crc, b.data_crc);
    EXPECT_TRUE(a.data == b.data) << "joined parts differ from the whole entry's data";
  }
}

// Returns the parts of the first entry with that name, or 0 when none matches.
int parts_of(const std::vector<Joined>& joined, const std::string& name) {
  for (const Joined& j : joined) {
    if (j.whole.name == name) return j.parts;
  }
  return 0;
}

// Pads the number with zeros up to digits: ("set", 3, 2, ".zub") gives "set.part03.zub". A number
// with more figures than digits gets no padding, and the min keeps the pad count from going
// negative.
std::string numbered(const std::string& stem, int number, int digits, const std::string& ext) {
  std::string figures = std::to_string(number);
  return stem + ".part" + std::string(digits - std::min<int>(digits, figures.size()), '0') + figures + ext;
}

class PackVolumes : public ScratchFolder {
 protected:
  // begin can refuse before anything is written, and then finish is never called. The inner scope
  // destroys the writer and sink before finish is called.
  VolumeResult split(VolumeSplitter& splitter, const std::string& archive, const ArchivePlan& plan) {
    VolumeResult result = splitter.begin(name(archive).c_str());
    if (result != VOLUMES_OK) return result;
    {
      FileSink sink(splitter.work());
      ArchiveWriter writer(sink);
      write_archive(writer, plan);
    }
    return splitter.finish();
  }

  // The file is closed before it is read. It is then removed so the folder holds only the volume
  // set, which several tests compare with files().
  Volume write_whole(const ArchivePlan& plan) {
    {
      DiskFile file;
      EXPECT_TRUE(file.create(name("whole.zub").c_str()));
      FileSink sink(file);
      ArchiveWriter writer(sink);
      write_archive(writer, plan);
      EXPECT_TRUE(file.close());
    }
    Volume whole = read_volume(name("whole.zub"));
    std::filesystem::remove(native("whole.zub"));
    return whole;
  }

  // The volume set of plan at limit, checked and compared with the archive written whole.
  std::vector<Joined> split_and_check(const ArchivePlan& plan, const std::string& archive, VolumeSetOptions options,
                                      std::vector<Volume>* set_out = nullptr) {
    const Volume whole = write_whole(plan);
    VolumeSplitter splitter(options);
    EXPECT_EQ(split(splitter, archive, plan), VOLUMES_OK);
    std::vector<Volume> set = read_set(splitter.first_name());
    // The volumes found by following the names must match the count the splitter reports.
    EXPECT_EQ(static_cast<int>(set.size()), splitter.volume_count());
    // New naming is expected unless old_names was asked for.
    std::vector<Joined> joined = check_and_join(set, options.volume_size, !options.old_names);
    expect_same_entries(joined, whole);
    if (set_out) *set_out = set;
    return joined;
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    // Lists only the direct entries of the scratch folder.
    for (const auto& item : std::filesystem::directory_iterator(native(""))) names.insert(item.path().filename().string());
    return names;
  }
};

VolumeSetOptions volumes_of(int64_t size, bool old_names = false) {
  VolumeSetOptions options;
  options.volume_size = size;
  options.old_names = old_names;
  return options;
}

// Five named items plus 30 small ones give the 35 joined entries. Volumes of 2048 bytes force the
// two large entries over at least three volumes each.
TEST_F(PackVolumes, StoredAndPackedEntriesSplitOverManyVolumes) {
  ArchivePlan plan;
  plan.items = {{Item::FOLDER, "docs", ""},
                {Item::STORED, "data.bin", test_data::random_bytes(9000, 1)},
                {Item::PACKED, "docs\\readme.txt", test_data::text(60000, 2)},
                {Item::STORED, "empty.txt", ""},
                {Item::PACKED, "small.txt", test_data::text(700, 3)}};
  // Small ones that end near the end of a volume, where the next one must still begin.
  for (int i = 0; i < 30; i++) {
    // Sizes of 37*i mod 300: i=0 gives an empty entry, i=9 gives 333 mod 300 = 33 bytes.
    plan.items.push_back({Item::STORED, "s" + std::to_string(i), test_data::random_bytes(37 * i % 300, 20 + i)});
  }
  std::vector<Volume> set;
  std::vector<Joined> joined = split_and_check(plan, "set.zub", volumes_of(2048), &set);
  EXPECT_GE(parts_of(joined, "data.bin"), 3);
  EXPECT_GE(parts_of(joined, "docs\\readme.txt"), 3);
  ASSERT_EQ(joined.size(), 35u);
  // The readme is the third entry, packed at level 3.
  EXPECT_EQ(joined[2].whole.method, METHOD_STORE + 3);
  // Named part01.. when the set has ten or more, and only the volumes are left.
  const int digits = set.size() >= 10 ? 2 : 1;
  std::set<std::string> expected;
  for (size_t i = 0; i < set.size(); i++) {
    EXPECT_EQ(set[i].name, name(numbered("set", static_cast<int>(i) + 1, digits, ".zub")));
    expected.insert(numbered("set", static_cast<int>(i) + 1, digits, ".zub"));
  }
  EXPECT_EQ(files(), expected);
}

// A solid archive flags MAIN_SOLID in every volume, and at least one entry that continues the
// solid stream must span volumes.
TEST_F(PackVolumes, SolidStreamSplitsLikeAnyEntry) {
  ArchivePlan plan;
  plan.solid = true;
  for (int i = 0; i < 4; i++) plan.items.push_back({Item::PACKED, "t" + std::to_string(i), test_data::text(9000, 10 + i)});
  std::vector<Volume> set;
  std::vector<Joined> joined = split_and_check(plan, "set.zub", volumes_of(1500), &set);
  for (const Volume& v : set) EXPECT_NE(v.main_flags & MAIN_SOLID, 0) << v.name;
  int split_solid = 0;
  for (const Joined& j : joined) {
    if ((j.whole.flags & FILE_SOLID) && j.parts > 1) split_solid++;
  }
  EXPECT_GE(split_solid, 1);
}

// Both entries are encrypted, so every part boundary must fall on a 16-byte unit. Each volume also
// records the encryption version in its main header.
TEST_F(PackVolumes, EncryptedDataIsCutAtCipherUnits) {
  ArchivePlan plan;
  plan.password = "secret";
  plan.items = {{Item::STORED, "data.bin", test_data::random_bytes(5001, 4)},
                {Item::PACKED, "notes.txt", test_data::text(30000, 5)}};
  std::vector<Volume> set;
  std::vector<Joined> joined = split_and_check(plan, "set.zub", volumes_of(1100), &set);
  EXPECT_GE(parts_of(joined, "data.bin"), 3);
  EXPECT_GE(parts_of(joined, "notes.txt"), 3);
  for (const Volume& v : set) {
    EXPECT_NE(v.main_flags & MAIN_HAS_ENCVER, 0);
    EXPECT_EQ(v.encrypt_version, ENCRYPT_VERSION_DEFAULT);
  }
}

// 11000 stored bytes at 1024 per volume make 12 volumes, so the new scheme pads to two digits. An
// archive name without an extension, or with a part number already in it, gives the same names.
// The old scheme keeps the given name for the first volume and numbers the rest .z00 to .z10.
TEST_F(PackVolumes, NamingSchemes) {
  ArchivePlan plan;
  plan.items = {{Item::STORED, "data.bin", test_data::random_bytes(11000, 6)}};
  struct Case {
    const char* archive;
    bool old_names;
    std::string first, second, last;  // and the count of volumes in between
  };
  const Case cases[] = {
      {"set.zub", false, "set.part01.zub", "set.part02.zub", "set.part12.zub"},
      {"set", false, "set.part01.zub", "set.part02.zub", "set.part12.zub"},
      {"set.part7.zub", false, "set.part01.zub", "set.part02.zub", "set.part12.zub"},
      {"set.zub", true, "set.zub", "set.z00", "set.z10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    // The folder is cleared between cases, so the count of 12 files belongs to this case alone.
    for (const std::string& file : files()) std::filesystem::remove(native(file));
    std::vector<Volume> set;
    split_and_check(plan, c.archive, volumes_of(1024, c.old_names), &set);
    ASSERT_EQ(set.size(), 12u);
    EXPECT_EQ(set[0].name, name(c.first));
    EXPECT_EQ(set[1].name, name(c.second));
    EXPECT_EQ(set[11].name, name(c.last));
    EXPECT_EQ(files().size(), 12u) << "no work file is left";
  }
}

// The installer module is the head of the first volume only. The later volumes are plain archives,
// and under the new scheme only the first keeps the .exe extension.
TEST_F(PackVolumes, InstallerIsTheFirstVolume) {
  const std::string module = "MZ" + std::string(3000, 'm');
  make_file("module.exe", module);
  const std::string module_name = name("module.exe");
  ArchivePlan plan;
  plan.items = {{Item::STORED, "data.bin", test_data::random_bytes(3000, 7)}};
  struct Case {
    bool old_names;
    std::string first, second;
  };
  const Case cases[] = {{true, "setup.exe", "setup.z00"}, {false, "setup.part1.exe", "setup.part2.zub"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    VolumeSetOptions options = volumes_of(1024, c.old_names);
    options.sfx.module.narrow = module_name.c_str();
    std::vector<Volume> set;
    split_and_check(plan, "setup.exe", options, &set);
    ASSERT_GE(set.size(), 3u);
    EXPECT_EQ(set[0].name, name(c.first));
    EXPECT_EQ(set[1].name, name(c.second));
    // Only the first volume's archive starts after the module's 3002 bytes. Every later volume
    // starts at offset 0.
    EXPECT_EQ(set[0].archive_offset, static_cast<int64_t>(module.size()));
    EXPECT_EQ(contents(c.first).substr(0, module.size()), module);
    for (size_t i = 1; i < set.size(); i++) EXPECT_EQ(set[i].archive_offset, 0) << set[i].name;
  }
}

// The 2500-byte comment must be the first block, a CMT sub-block, even though it spans volumes.
// The STM sub-block must split like any entry.
TEST_F(PackVolumes, CommentStaysFirstAndSubBlocksSplit) {
  ArchivePlan plan;
  plan.comment = test_data::random_bytes(2500, 8);
  plan.items = {{Item::STORED, "a.txt", test_data::random_bytes(1500, 9)},
                {Item::STREAM, "", test_data::random_bytes(4000, 10)},
                {Item::STORED, "b.txt", "b"}};
  std::vector<Volume> set;
  std::vector<Joined> joined = split_and_check(plan, "set.zub", volumes_of(1024), &set);
  ASSERT_FALSE(set[0].blocks.empty());
  EXPECT_EQ(set[0].blocks[0].type, BLOCK_SUB);
  EXPECT_EQ(set[0].blocks[0].name, "CMT");
  EXPECT_GE(parts_of(joined, "CMT"), 3);
  EXPECT_GE(parts_of(joined, "STM"), 3);
}

// A set that fits in one volume is still named part1 under the new scheme, and keeps the given
// name under the old one.
TEST_F(PackVolumes, SetOfOneVolume) {
  ArchivePlan plan;
  plan.items = {{Item::PACKED, "a.txt", test_data::text(5000, 11)}, {Item::FOLDER, "dir", ""}};
  const struct {
    bool old_names;
    const char* name;
  } cases[] = {{false, "set.part1.zub"}, {true, "set.zub"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& file : files()) std::filesystem::remove(native(file));
    std::vector<Volume> set;
    split_and_check(plan, "set.zub", volumes_of(1 << 20, c.old_names), &set);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].name, name(c.name));
    EXPECT_EQ(files(), std::set<std::string>{c.name});
  }
}

// A 1000-character name gives a header that alone exceeds the 1024-byte limit, so each volume
// holding a part of that entry may run over by its header. over_by allows 32 + 1000 bytes for it.
TEST_F(PackVolumes, HeaderLargerThanAVolume) {
  ArchivePlan plan;
  const std::string long_name(1000, 'n');
  plan.items = {{Item::STORED, long_name, test_data::random_bytes(3000, 12)}, {Item::STORED, "b", "b"}};
  const Volume whole = write_whole(plan);
  VolumeSplitter splitter(volumes_of(1024));
  ASSERT_EQ(split(splitter, "set.zub", plan), VOLUMES_OK);
  std::vector<Volume> set = read_set(splitter.first_name());
  // Each volume with a part of that entry is over by its header, and carries as much data as
  // any other volume, so the entry needs no more volumes than with a short name.
  int over = 0;
  for (const Volume& v : set) over += v.archive_size > 1024;
  // oversized_count must equal the number of volumes larger than the limit.
  EXPECT_EQ(splitter.oversized_count(), over);
  EXPECT_GE(over, 3);
  EXPECT_LE(set.size(), 5u);
  expect_same_entries(check_and_join(set, 1024, true, 32 + 1000), whole);
}

// Each of the first three splits is refused by begin before anything is written, so the folder
// stays empty.
TEST_F(PackVolumes, RefusedOrFailedSetsLeaveNoFiles) {
  ArchivePlan plan;
  plan.items = {{Item::STORED, "data.bin", test_data::random_bytes(3000, 13)}};
  {
    VolumeSplitter splitter(volumes_of(MIN_VOLUME_SIZE - 1));
    EXPECT_EQ(split(splitter, "set.zub", plan), VOLUMES_TOO_SMALL);
  }
  {
    VolumeSplitter splitter(volumes_of(MIN_VOLUME_SIZE));
    EXPECT_EQ(split(splitter, "set.7z", plan), VOLUMES_BAD_NAME) << "the 7 would be counted";
  }
  {
    VolumeSetOptions options = volumes_of(MIN_VOLUME_SIZE);
    const std::string missing = name("missing.exe");
    options.sfx.module.narrow = missing.c_str();
    VolumeSplitter splitter(options);
    EXPECT_EQ(split(splitter, "setup.exe", plan), VOLUMES_BAD_SFX);
    // sfx_result gives the builder's own result behind VOLUMES_BAD_SFX.
    EXPECT_EQ(splitter.sfx_result(), SFX_CANNOT_OPEN_MODULE);
  }
  EXPECT_TRUE(files().empty());
  // A folder where the third volume goes: the two written before it are removed again.
  std::filesystem::create_directory(native("set.part3.zub"));
  VolumeSplitter splitter(volumes_of(MIN_VOLUME_SIZE));
  EXPECT_EQ(split(splitter, "set.zub", plan), VOLUMES_CANNOT_CREATE);
  EXPECT_EQ(splitter.failed_name(), name("set.part3.zub"));
  EXPECT_EQ(files(), std::set<std::string>{"set.part3.zub"});
}

// The old scheme keeps the archive name as it is. In "a.b\\set" the dot in the folder is not taken
// as an extension, so .zub is added. numbered_names_follow rejects "set.part1.7z" for the same
// reason the split above refuses "set.7z".
TEST(PackVolumeSetNames, FirstNames) {
  struct Case {
    const char* archive;
    bool old_scheme;
    int digits;
    const char* first;
  };
  const Case cases[] = {
      {"set.zub", false, 1, "set.part1.zub"},       {"set", false, 1, "set.part1.zub"},
      {"setup.exe", false, 2, "setup.part01.exe"},  {"set.part3.zub", false, 1, "set.part1.zub"},
      {"d2\\set.zub", false, 3, "d2\\set.part001.zub"}, {"set.zub", true, 2, "set.zub"},
      {"a.b\\set", false, 1, "a.b\\set.part1.zub"},
  };
  for (const Case& c : cases) {
    char out[NAME_SIZE];
    ASSERT_TRUE(first_volume_name(c.archive, c.old_scheme, c.digits, out)) << c.archive;
    EXPECT_STREQ(out, c.first) << c.archive;
  }
  EXPECT_EQ(volume_number_digits(9), 1);
  EXPECT_EQ(volume_number_digits(10), 2);
  EXPECT_EQ(volume_number_digits(100), 3);
  EXPECT_TRUE(numbered_names_follow("setup.part01.exe", 2));
  EXPECT_TRUE(numbered_names_follow("d2\\set.part1.zub", 1));
  EXPECT_FALSE(numbered_names_follow("set.part1.7z", 1));
}

}  // namespace
