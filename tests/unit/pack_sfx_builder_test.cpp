// Installer assembly on a scratch folder: module, table and archive one after the other, the
// zero byte that ends a table, and the checks that keep the module able to find its parts.
#include <string>

#include <gtest/gtest.h>

#include "pack/archive_writer.h"
#include "pack/sfx_builder.h"
#include "support/scratch_folder.h"

namespace {

// Built with an explicit length of 7 so the embedded zero byte stays part of the marker; the
// refusal cases show that changing the last of these bytes makes the build fail with
// SFX_NOT_AN_ARCHIVE.
const std::string ARCHIVE = std::string("Zub!\x1A\x07\x00", 7) + "rest of the archive";
const std::string TABLE = "***messages**\r\ns1b0ecf0b=\"leer\"\r\n";

class PackSfxBuilder : public ScratchFolder {
 protected:
  // Files are written only for a non-empty module or table, so an empty module leaves module.exe
  // missing and an empty table leaves parts.table unset. The archive file is always written. The
  // narrow pointers point into locals that live until build_sfx returns.
  SfxResult build(const std::string& module, const std::string& table, const std::string& archive) {
    std::string module_name = name("module.exe"), table_name = name("table.txt"), archive_name = name("a.zub");
    std::string output = name("setup.exe");
    SfxParts parts;
    parts.module.narrow = module_name.c_str();
    if (!module.empty()) make_file("module.exe", module);
    if (!table.empty()) {
      make_file("table.txt", table);
      parts.table.narrow = table_name.c_str();
    }
    make_file("a.zub", archive);
    parts.archive.narrow = archive_name.c_str();
    SfxFileName out;
    out.narrow = output.c_str();
    return build_sfx(parts, out);
  }
};

TEST_F(PackSfxBuilder, ConcatenatesModuleTableAndArchive) {
  // A 5002-byte module, so the table and archive start well past offset 0.
  const std::string module = "MZ" + std::string(5000, '\x90');
  struct Case {
    std::string table;
    std::string between;  // what lies between module and archive
  };
  // With no table nothing is inserted. A table without a closing zero byte gets one. A table that
  // already ends in a zero byte is copied as it is, and no second zero is added.
  const Case cases[] = {
      {"", ""},
      {TABLE, TABLE + std::string(1, '\0')},  // the table's text must end before the archive
      {TABLE + std::string(1, '\0'), TABLE + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table.size());
    ASSERT_EQ(build(module, c.table, ARCHIVE), SFX_OK);
    EXPECT_EQ(contents("setup.exe"), module + c.between + ARCHIVE);
  }
}

TEST_F(PackSfxBuilder, RefusesWhatTheModuleCouldNotUse) {
  const std::string module = "MZ" + std::string(100, 'm');
  struct Case {
    const char* what;
    std::string module, table, archive;
    SfxResult expected;
  };
  // The last two cases bound the search: a module of exactly SFX_MAX_ARCHIVE_OFFSET bytes still
  // builds, and one more byte fails. The installer-as-archive case shows the archive file itself
  // must begin with the marker.
  const Case cases[] = {
      {"no module", "", "", ARCHIVE, SFX_CANNOT_OPEN_MODULE},
      {"a table without its marker", module, "messages", ARCHIVE, SFX_BAD_TABLE},
      {"not an archive", module, "", "Zub!\x1A\x07" "X", SFX_NOT_AN_ARCHIVE},
      {"an installer as the archive", module, "", module + ARCHIVE, SFX_NOT_AN_ARCHIVE},
      {"archive beyond the marker search", std::string(SFX_MAX_ARCHIVE_OFFSET + 1, 'm'), "", ARCHIVE,
       SFX_ARCHIVE_TOO_FAR},
      {"archive at the last offset searched", std::string(SFX_MAX_ARCHIVE_OFFSET, 'm'), "", ARCHIVE, SFX_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // make_file is skipped for an empty module, so a module.exe left by an earlier case has to be
    // removed here.
    std::filesystem::remove(native("module.exe"));
    EXPECT_EQ(build(c.module, c.table, c.archive), c.expected);
    // setup.exe is never removed between cases, and the only successful case runs last, so no
    // earlier output can hide a failed build that wrote a file.
    EXPECT_EQ(exists("setup.exe"), c.expected == SFX_OK) << "a failed build leaves no file";
  }
}

// write_sfx_head writes into an open DiskFile, and the ArchiveWriter then appends to the same file
// through a FileSink.
TEST_F(PackSfxBuilder, ArchiveWrittenStraightAfterTheHead) {
  make_file("module.exe", "MZ module");
  std::string module_name = name("module.exe");
  SfxParts parts;
  parts.module.narrow = module_name.c_str();
  DiskFile output;
  ASSERT_TRUE(output.create(name("setup.exe").c_str()));
  ASSERT_EQ(write_sfx_head(output, parts), SFX_OK);
  FileSink sink(output);
  ArchiveWriter writer(sink);
  writer.begin_archive();
  writer.end_archive();
  EXPECT_TRUE(output.close());
  std::string bytes = contents("setup.exe");
  EXPECT_EQ(bytes.substr(0, 9), "MZ module");
  EXPECT_EQ(bytes.substr(9, 7), std::string("Zub!\x1A\x07\x00", 7));
  // The module's 9 bytes, the 7-byte marker, then the 20 further bytes that begin_archive and
  // end_archive write for an archive with no entries.
  EXPECT_EQ(bytes.size(), 9u + 7 + 13 + 7);
}

}  // namespace
