// Reading script lines (line ends, the "=" split, the length cut, environment expansion),
// splitting values into parameters, and the escapes of the TempMode question.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/os.h"
#include "script/script_lines.h"
#include "support/test_lead_bytes.h"

namespace {

struct Read {
  std::string name, value;
  bool has_value;
  bool cut;
  bool operator==(const Read& other) const {
    return name == other.name && value == other.value && has_value == other.has_value && cut == other.cut;
  }
};

void PrintTo(const Read& r, std::ostream* os) {
  *os << "{\"" << r.name << "\", \"" << r.value << "\", " << r.has_value << ", " << r.cut << "}";
}

std::vector<Read> read_all(const std::string& script, bool plain = false) {
  static ScriptLine line;  // large: keep it off the stack
  std::vector<Read> result;
  const char* position = script.c_str();
  while ((position = read_script_line(position, line, plain)) != nullptr) {
    result.push_back({line.name, line.value, line.has_value, line.cut});
    if (result.size() > 100) break;  // a reader that never ends fails below instead of hanging
  }
  return result;
}

struct LineCase {
  const char* script;
  std::vector<Read> lines;
};

TEST(ScriptLines, LineEndsAndValues) {
  const LineCase cases[] = {
      {"", {}},
      {"a\r\nb", {{"a", "", false, false}, {"b", "", false, false}}},
      {"a\nb\n", {{"a", "", false, false}, {"b", "", false, false}}},
      {"a\rb\r", {{"a", "", false, false}, {"b", "", false, false}}},
      // LF before CR is two line ends; so is CR LF twice.
      {"a\n\rb", {{"a", "", false, false}, {"", "", false, false}, {"b", "", false, false}}},
      {"a\r\n\r\nb", {{"a", "", false, false}, {"", "", false, false}, {"b", "", false, false}}},
      {"\n", {{"", "", false, false}}},
      {"Path=x=y", {{"Path", "x=y", true, false}}},
      {"Path=", {{"Path", "", true, false}}},
      {"=v", {{"", "v", true, false}}},
      {"Path =x", {{"Path ", "x", true, false}}},
      {" Path=x\r\n", {{" Path", "x", true, false}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.script)));
    EXPECT_EQ(read_all(c.script), c.lines);
  }
}

TEST(ScriptLines, PlainFormKeepsTheWholeLineUnexpanded) {
  os::set_environment_variable("ZUB_SCRIPT_WORD", "abc");
  EXPECT_EQ(read_all("Title=%ZUB_SCRIPT_WORD%\nx", true),
            (std::vector<Read>{{"Title=%ZUB_SCRIPT_WORD%", "", false, false}, {"x", "", false, false}}));
}

TEST(ScriptLines, LongLinesAreCutAndGoOnAsTheNextLine) {
  const std::string full(SCRIPT_LINE_SIZE - 1, 'a');
  // Exactly 4,095 characters fit; one more starts the next line.
  EXPECT_EQ(read_all(full + "\r\nc"), (std::vector<Read>{{full, "", false, false}, {"c", "", false, false}}));
  EXPECT_EQ(read_all(full + "bb\r\nc"),
            (std::vector<Read>{{full, "", false, true}, {"bb", "", false, false}, {"c", "", false, false}}));
  // Cut just before the line end: the rest of the physical line is empty.
  EXPECT_EQ(read_all(full + "b\nc"),
            (std::vector<Read>{{full, "", false, true}, {"b", "", false, false}, {"c", "", false, false}}));
}

TEST(ScriptLines, ValuesAreEnvironmentExpanded) {
  os::set_environment_variable("ZUB_SCRIPT_WORD", "abc");
  EXPECT_EQ(read_all("Path=%ZUB_SCRIPT_WORD%\\x"), (std::vector<Read>{{"Path", "abc\\x", true, false}}));
  EXPECT_EQ(read_all("Path=%ZUB_SCRIPT_NO_SUCH_NAME%\\x"),
            (std::vector<Read>{{"Path", "%ZUB_SCRIPT_NO_SUCH_NAME%\\x", true, false}}));
  EXPECT_EQ(read_all("Title=100%"), (std::vector<Read>{{"Title", "100%", true, false}}));
  // Names are not expanded.
  EXPECT_EQ(read_all("%ZUB_SCRIPT_WORD%=1"), (std::vector<Read>{{"%ZUB_SCRIPT_WORD%", "1", true, false}}));
}

TEST(ScriptLines, AnExpansionBeyondTheBufferIsCut) {
  const std::string long_value(3000, 'L');
  os::set_environment_variable("ZUB_SCRIPT_LONG", long_value.c_str());
  std::vector<Read> lines = read_all("Text=<%ZUB_SCRIPT_LONG%%ZUB_SCRIPT_LONG%>\nnext");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value, "<" + std::string(SCRIPT_LINE_SIZE - 2, 'L'));
  EXPECT_EQ(lines[1].name, "next");
  os::set_environment_variable("ZUB_SCRIPT_LONG", nullptr);
}

std::vector<std::string> split_all(const char* value) {
  static char parameters[SCRIPT_PARAMETER_COUNT][SCRIPT_LINE_SIZE];
  const char* rest = value;
  for (auto& parameter : parameters) {
    memset(parameter, 'x', sizeof(parameter));  // every call must write its parameter
    rest = split_parameter(rest, parameter, sizeof(parameter));
  }
  std::vector<std::string> result(std::begin(parameters), std::end(parameters));
  while (!result.empty() && result.back().empty()) result.pop_back();
  return result;
}

struct SplitCase {
  const char* value;
  std::vector<std::string> parameters;  // trailing empty ones left out
};

TEST(ScriptLines, ParametersWithQuotes) {
  const SplitCase cases[] = {
      {"", {}},
      {"a,b,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a, b,\t c", {"a", "b", "c"}},
      {" a ,b ", {" a ", "b "}},
      {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6"}},
      {"D,\"D:\\a,b\\x.exe\" -q,n", {"D", "D:\\a,b\\x.exe -q", "n"}},
      {"a\"b,c\"d,e", {"ab,cd", "e"}},  // the closing quote may be in a later parameter's place
      {"say \"\"hi\"\"", {"say \"hi\""}},
      {"a,\"b\"\"c\",d", {"a", "b\"c", "d"}},
      {"\"\",b", {"", "b"}},
      {"\"\"", {}},
      {"\"\"a", {"\"a"}},
      {"a\"b", {"a\"b"}},          // no closing quote: an ordinary character
      {"\"a,b", {"\"a", "b"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(split_all(c.value), c.parameters);
  }
}

TEST(ScriptLines, ParameterIsCutToItsBuffer) {
  char small[4];
  const char* value = "abcdef,g";
  EXPECT_EQ(split_parameter(value, small, sizeof(small)), value + 7);
  EXPECT_STREQ(small, "abc");
}

TEST(ScriptLines, QuestionEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Line one\\nLine two", "Line one\nLine two"},
      {"a\\\\n", "a\\n"},
      {"C:\\temp\\x", "C:\\temp\\x"},
      {"end\\", "end\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char text[64];
    strcpy(text, c.first);
    unescape_question(text);
    EXPECT_STREQ(text, c.second) << c.first;
  }
}

TEST(ScriptLines, QuestionEscapesLeaveDoubleByteCharactersWhole) {
  TestLeadBytes lead_bytes;
  char text[] = "\x81\\n\\n";  // a character whose trail byte is a backslash, then an escape
  unescape_question(text);
  EXPECT_STREQ(text, "\x81\\n\n");
}

}  // namespace
