// The --stream switches of zub a and the sub-blocks written for them: parsing (table), which
// entry a switch belongs to, and the "STM" block right after that entry with the stream's name
// as UTF-16LE extra data.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/disk_file.h"
#include "pack/archive_writer.h"
#include "pack/byte_streams.h"
#include "pack/service_block_writer.h"
#include "pack/stream_switches.h"
#include "support/memory_sink.h"
#include "support/parsed_blocks.h"
#include "support/scratch_folder.h"

namespace {

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST(PackStreamSwitches, Forms) {
  struct Case {
    const char16_t* value;
    bool valid;
    std::u16string file, stream, source;
  };
  const Case cases[] = {
      {u"a.txt:s=src.bin", true, u"a.txt", u":s", u"src.bin"},
      {u"dir\\a.txt:Zone.Identifier=C:\\x=y.txt", true, u"dir\\a.txt", u":Zone.Identifier", u"C:\\x=y.txt"},
      {u"a.txt:..\\..\\x=s", true, u"a.txt", u":..\\..\\x", u"s"},  // made safe when extracted
      {u"a.txt:s:$DATA=s", true, u"a.txt", u":s:$DATA", u"s"},
      {u"a.txt", false, u"", u"", u""},
      {u":s=src", false, u"", u"", u""},
      {u"a.txt:=src", false, u"", u"", u""},
      {u"a.txt:s=", false, u"", u"", u""},
      {u"a.txt:s", false, u"", u"", u""},
  };
  StreamSwitches switches;
  size_t added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
    EXPECT_EQ(switches.add(c.value), c.valid);
    if (!c.valid) continue;
    ASSERT_EQ(switches.count(), ++added);
    EXPECT_EQ(switches.entry_name(added - 1), c.file);
    EXPECT_EQ(switches.stream_name(added - 1), c.stream);
    EXPECT_EQ(switches.source(added - 1), c.source);
  }

  // An entry's name matches whatever separators either side uses, and nothing else does.
  StreamSwitches one;
  ASSERT_TRUE(one.add(u"dir/sub\\a.txt:s=x"));
  EXPECT_FALSE(one.is_for(0, u"dir\\sub\\a.tx"));
  EXPECT_FALSE(one.is_for(0, u"dir\\sub\\a.txt2"));
  EXPECT_FALSE(one.is_for(0, u"DIR\\sub\\a.txt"));
  EXPECT_FALSE(one.used(0));
  EXPECT_TRUE(one.is_for(0, u"dir/sub/a.txt"));
  EXPECT_TRUE(one.used(0));
}

class PackServiceBlocks : public ScratchFolder {};

// What zub a does per entry: the entry, then a "STM" for each switch that names it.
TEST_F(PackServiceBlocks, StreamFollowsItsEntry) {
  make_file("one", "first stream");
  make_file("two", "second stream");
  StreamSwitches switches;
  ASSERT_TRUE(switches.add((u"dir/a.txt:one=" + widen(name("one"))).c_str()));
  ASSERT_TRUE(switches.add((u"b.txt:two=" + widen(name("two"))).c_str()));
  ASSERT_TRUE(switches.add((u"dir\\a.txt:\u00e9=" + widen(name("two"))).c_str()));

  MemorySink sink;
  ArchiveWriter writer(sink);
  writer.begin_archive();
  ServiceBlockWriter blocks(writer, 0, false);
  for (const char16_t* entry : {u"dir\\a.txt", u"b.txt", u"c.txt"}) {
    EntryInfo info;
    info.name = entry;
    MemorySource data("x", 1);
    ASSERT_EQ(writer.add_file(info, data), ADD_OK);
    for (size_t i = 0; i < switches.count(); i++) {
      if (!switches.is_for(i, entry)) continue;
      std::u16string source_name = switches.source(i);
      DiskFile source;
      ASSERT_TRUE(source.open(source_name.c_str(), nullptr));
      EXPECT_EQ(blocks.add_stream(switches.stream_name(i), source), ADD_OK);
    }
  }
  writer.end_archive();

  std::vector<parsed::Block> parsed = parsed::parse_archive(sink.bytes);
  struct Expected {
    uint32_t type;
    std::string name, extra, data;
  };
  const std::vector<Expected> expected = {
      {0x73, "", "", ""},
      {0x74, "dir\\a.txt", "", "x"},
      {0x7A, "STM", std::string(":\0o\0n\0e\0", 8), "first stream"},
      {0x7A, "STM", std::string(":\0\xe9\0", 4), "second stream"},
      {0x74, "b.txt", "", "x"},
      {0x7A, "STM", std::string(":\0t\0w\0o\0", 8), "second stream"},
      {0x74, "c.txt", "", "x"},
      {0x7B, "", "", ""},
  };
  ASSERT_EQ(parsed.size(), expected.size());
  for (size_t i = 0; i < parsed.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(parsed[i].crc_ok);
    EXPECT_EQ(parsed[i].type, expected[i].type);
    if (expected[i].type == 0x73 || expected[i].type == 0x7B) continue;
    EXPECT_EQ(parsed[i].name_field, expected[i].name);
    EXPECT_EQ(parsed[i].data, expected[i].data);
    if (expected[i].type == 0x7A) {
      // The extra data comes right after the name; a stored block in the clear has no salt or time.
      EXPECT_EQ(parsed[i].after_name, expected[i].extra);
      EXPECT_EQ(parsed[i].method, 0x30u);
      EXPECT_EQ(parsed[i].data_crc, parsed::bitwise_crc32(expected[i].data));
    }
  }
  EXPECT_TRUE(switches.used(0) && switches.used(1) && switches.used(2));
}

}  // namespace
