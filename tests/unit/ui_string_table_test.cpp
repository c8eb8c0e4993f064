// The host build carries its own copy of the string table; it must hold exactly the texts of
// the Windows resource script, and the resource script every number from 100 to 155 but the
// gaps.
#include <stdio.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "fs/messages.h"
#include "ui/string_table.h"

namespace {

// Reads the STRINGTABLE block of the resource script: lines of a number and a quoted text in
// which "" stands for a quote and \n for a line break.
std::map<int, std::string> read_resource_strings(const char* path) {
  std::map<int, std::string> strings;
  FILE* file = fopen(path, "r");
  if (file == nullptr) return strings;
  char line[1024];
  bool inside = false;
  while (fgets(line, sizeof(line), file) != nullptr) {
    std::string text = line;
    if (text.rfind("STRINGTABLE", 0) == 0) inside = true;
    if (!inside) continue;
    if (text.rfind("END", 0) == 0) break;
    int number = 0;
    size_t quote = text.find('"');
    if (quote == std::string::npos || sscanf(text.c_str(), " %d", &number) != 1) continue;
    size_t end = text.rfind('"');
    std::string raw = text.substr(quote + 1, end - quote - 1), value;
    for (size_t i = 0; i < raw.size(); i++) {
      if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') {
        value += '"';
        i++;
      } else if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
        value += '\n';
        i++;
      } else {
        value += raw[i];
      }
    }
    strings[number] = value;
  }
  fclose(file);
  return strings;
}

TEST(UiStringTable, HostCopyMatchesTheResourceScript) {
  std::map<int, std::string> resource =
      read_resource_strings(ZUB_SOURCE_DIR "/src/resources/string_table.rc");
  ASSERT_EQ(resource.size(), sizeof(string_table) / sizeof(string_table[0]));
  for (const StringTableEntry& entry : string_table) {
    SCOPED_TRACE(entry.number);
    ASSERT_EQ(resource.count(entry.number), 1u);
    EXPECT_EQ(resource[entry.number], entry.text);
    EXPECT_EQ(std::string(get_message_text(entry.number)), entry.text);
  }
  for (int number = 100; number <= 155; number++) {
    bool gap = number == 122 || (number >= 134 && number <= 149);
    EXPECT_EQ(resource.count(number), gap ? 0u : 1u) << number;
  }
}

}  // namespace
