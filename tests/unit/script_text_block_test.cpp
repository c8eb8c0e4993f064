// Text blocks after Text and License: braces, line ends, trailing spaces, the length limit.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "script/script_lines.h"
#include "script/text_block.h"

namespace {

std::string block_of(const std::string& script) {
  char* text = read_text_block(script.c_str());
  std::string result = text;
  free(text);
  return result;
}

TEST(ScriptTextBlock, BracesAndLineEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\r\nline one  \r\n  line two\r\n}\r\nafter", "line one\r\n  line two\r\n"},
      {"{\n{ ignored\n\tx\n}", "\tx\r\n"},         // "{" lines are skipped while nothing is collected
      {"a\n{b\n}", "a\r\n{b\r\n"},                 // later "{" lines are text
      {"a\n\nb\n} rest\nc", "a\r\n\r\nb\r\n"},
      {"}\nx", ""},
      {"x\ny", "x\r\ny\r\n"},                      // the end of the script ends the block
      {"", ""},
      {"{\n%PATH%=1\n}", "%PATH%=1\r\n"},           // no "=" split, no expansion
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.first)));
    EXPECT_EQ(block_of(c.first), c.second);
  }
}

TEST(ScriptTextBlock, ACutLineGoesOnWithoutALineEnd) {
  const std::string full(SCRIPT_LINE_SIZE - 1, 'a');
  EXPECT_EQ(block_of("{\n" + full + "tail\nnext\n}"), full + "tail\r\nnext\r\n");
}

TEST(ScriptTextBlock, EndsBeforeTheLineThatWouldPassTheLimit) {
  const std::string line(4000, 'x');
  std::string lines;
  for (int i = 0; i < 16; i++) lines += line + "\n";
  const size_t collected = 16 * (line.size() + 2);  // 64,032
  const size_t room = TEXT_BLOCK_LIMIT - collected;
  // The last line fits when the text reaches exactly the limit.
  EXPECT_EQ(block_of(lines + std::string(room, 'y') + "\nz\n").size(), TEXT_BLOCK_LIMIT + 2u);
  EXPECT_EQ(block_of(lines + std::string(room + 1, 'y') + "\nz\n").size(), collected);
}

}  // namespace
