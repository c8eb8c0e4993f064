/*
 * Checks how translation keys are derived and how a translation table is read out of a program
 * file. The table is found by a marker text scanned within the file's first 64 blocks of 8192
 * bytes, and it must not sit behind an archive. Each entry is an eight-character key, derived from
 * the source text, its context and its kind, followed by a quoted and escaped value. The fixture
 * writes the file into a scratch folder, loads it into table, looks texts up through
 * translate_text, and frees the table at teardown.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "fs/messages.h"
#include "support/scratch_folder.h"
#include "ui/message_table.h"

namespace {

// translation_key writes eight characters plus the terminator, hence nine bytes.
std::string key_of(const char* source, const char* context, TranslationKind kind) {
  char key[9];
  translation_key(key, source, context, kind);
  return key;
}

// The fixed keys below also appear literally in the loaded tables further down, so any change to
// the key derivation breaks those entries.
TEST(UiMessageTable, Keys) {
  EXPECT_EQ(key_of("Close", nullptr, KIND_MESSAGE), "28968711");
  EXPECT_EQ(key_of("", "STARTDLG", KIND_DIALOG), "3478d231");
  EXPECT_EQ(key_of("LTR", "LTR", KIND_DIALOG), "50a17ae8");
  EXPECT_EQ(key_of("", nullptr, KIND_MESSAGE), "1b0ecf0b");
}

// Loads a program file made of filler, the table text and whatever follows it.
class UiMessageTableFile : public ScratchFolder {
 protected:
  // Each call rewrites program.exe and loads table from it again.
  void load(const std::string& file_contents) {
    make_file("program.exe", file_contents);
    load_message_table(table, name("program.exe").c_str());
  }
  // capacity is what translate_text may write, terminator included; out has room for any capacity
  // up to 2048.
  std::string translate(const char* source, TranslationKind kind = KIND_MESSAGE,
                        const char* context = nullptr, size_t capacity = 256) {
    char out[2048];
    translate_text(table, out, capacity, source, context, kind);
    return out;
  }
  // The table is freed before the scratch folder and its file go away.
  void TearDown() override {
    free_message_table(table);
    ScratchFolder::TearDown();
  }
  static std::string marker() { return std::string("**") + "*messages**"; }
  // The length constructor keeps the embedded NUL, which a plain literal conversion would cut off.
  static std::string archive_marker() { return std::string("Zub!\x1a\x07\x00", 7); }

  MessageTable table = {};
};

// "\xdf" "en" is split because a hex escape would otherwise swallow the following "e". The entries
// use all three line ends; an unknown escape such as \q keeps its backslash.
TEST_F(UiMessageTableFile, EntriesEscapesAndCuts) {
  std::string text = marker() + "\r\n" +
                     "28968711=\"Schlie\xdf" "en\"\r\n" +             // Close
                     key_of("Error", nullptr, KIND_MESSAGE) + "=\"Fehler \\\"gro\xdf\\\"\\n2\\t3\\\\4\\q\"\n" +
                     key_of("bytes", nullptr, KIND_MESSAGE) + "=\"say \"hi\" twice\"\r" +
                     "BADKEY00=\"never\"\n" +
                     key_of("modified on", nullptr, KIND_MESSAGE).substr(0, 7) + "=\"short key\"\n" +
                     "3478d231=\"120*110\"\n";
  // The filler moves the table away from the file start, and the NUL ends the table so "ignored"
  // is never read.
  load(std::string(1000, 'x') + text + std::string(1, '\0') + "ignored");
  ASSERT_NE(table.table_text, nullptr);
  EXPECT_EQ(translate("Close"), "Schlie\xdf" "en");
  EXPECT_EQ(translate("Error"), "Fehler \"gro\xdf\"\n2\t3\\4\\q");
  EXPECT_EQ(translate("bytes"), "say \"hi\" twice");
  EXPECT_EQ(translate("modified on"), "modified on");  // a malformed entry never matches
  EXPECT_EQ(translate("", KIND_DIALOG, "STARTDLG", 512), "120*110");
  EXPECT_EQ(translate("Close", KIND_DIALOG), "Close");  // other kind, other key
  // A capacity of 5 leaves four characters plus the terminator.
  EXPECT_EQ(translate("Close", KIND_MESSAGE, nullptr, 5), "Schl");  // cut to the destination
  EXPECT_FALSE(table.right_to_left);
}

TEST_F(UiMessageTableFile, UpperCaseKeysNeverMatch) {
  std::string key = key_of("Error", nullptr, KIND_MESSAGE);
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  // A key made only of digits is unchanged by toupper, so it would prove nothing.
  ASSERT_NE(upper, key) << "pick a text whose key has a letter";
  load(marker() + "\n" + upper + "=\"Fehler\"\n");
  EXPECT_EQ(translate("Error"), "Error");
}

TEST_F(UiMessageTableFile, RawLineBreakEndsTheEntry) {
  load(marker() + "\n" + key_of("Error", nullptr, KIND_MESSAGE) + "=\"Feh\nler\"\n");
  // An unescaped line break inside the quotes ends the value at "Feh".
  EXPECT_EQ(translate("Error"), "Feh");
}

TEST_F(UiMessageTableFile, ReadingDirectionEntry) {
  // This is the dialog-kind key of "LTR" with context "LTR", as checked in Keys; the value "RTL"
  // sets right_to_left.
  load(marker() + "\n50a17ae8=\"RTL\"\n");
  EXPECT_TRUE(table.right_to_left);
}

TEST_F(UiMessageTableFile, WhereTheTableIsFound) {
  std::string entry = marker() + "\n28968711=\"Zu\"\n";
  struct Case {
    std::string file;
    bool found;
  };
  // The fourth case starts the marker at offset 64 * 8192 = 524288, just past the scanned blocks.
  const Case cases[] = {
      {entry, true},
      {std::string(8190, 'x') + entry, true},  // across the first block boundary
      {std::string(64 * 8192 - 64 * 16 - 100, 'x') + entry, true},
      {std::string(64 * 8192, 'x') + entry, false},  // beyond the 64 blocks scanned
      {"MZ" + archive_marker() + std::string(100, 'x') + entry, false},  // behind the archive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.size());
    load(c.file);
    EXPECT_EQ(translate("Close"), c.found ? "Zu" : "Close");
  }
}

TEST_F(UiMessageTableFile, TranslationWithOtherConversionsIsNotUsed) {
  const char* english = "Cannot create %s";
  load(marker() + "\n" + key_of(english, nullptr, KIND_MESSAGE) + "=\"Kann %s nicht %s\"\n" +
       key_of("Extracting %s", nullptr, KIND_MESSAGE) + "=\"Entpacke %n\"\n" +
       key_of("Skipping %s", nullptr, KIND_MESSAGE) + "=\"%s wird \xfc" "bersprungen (100%%)\"\n");
  // A translation is used only with the same conversions as its source. Two %s for one, or %n for
  // %s, falls back to the English text. "%%" is not a conversion, so the third translation is
  // kept.
  EXPECT_EQ(translate(english), english);
  EXPECT_EQ(translate("Extracting %s"), "Extracting %s");
  EXPECT_EQ(translate("Skipping %s"), "%s wird \xfc" "bersprungen (100%%)");
}

TEST_F(UiMessageTableFile, EmptyTextAndMissingNumbers) {
  // The empty message text has its own key, so a table can fill numbers the string table lacks.
  load(marker() + "\n1b0ecf0b=\"filled\"\n");
  EXPECT_EQ(translate(""), "filled");
}

TEST_F(UiMessageTableFile, LongTextsAreCutByKind) {
  std::string long_text(2000, 'w');
  load(marker() + "\n" + key_of("Error", nullptr, KIND_MESSAGE) + "=\"" + long_text + "\"\n" +
       key_of("Error", nullptr, KIND_DIALOG) + "=\"" + long_text + "\"\n" +
       key_of("Close", nullptr, KIND_DIALOG) + "=\"" + long_text + "\"");  // last line, no end
  // Message values are cut to 255 characters and dialog values to 1023, even with room for 2048.
  // The final entry, which has no closing quote or line end, gives only 255 although it is of
  // dialog kind.
  EXPECT_EQ(translate("Error", KIND_MESSAGE, nullptr, 2048).size(), 255u);
  EXPECT_EQ(translate("Error", KIND_DIALOG, nullptr, 2048).size(), 1023u);
  EXPECT_EQ(translate("Close", KIND_DIALOG, nullptr, 2048).size(), 255u);
}

}  // namespace
