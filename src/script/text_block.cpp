// Text blocks: the lines between "{" and "}" after a Text or License line, read as they are.
#include "script/text_block.h"

#include <stdlib.h>
#include <string.h>

#include "fs/error_reporter.h"
#include "script/script_lines.h"

char* read_text_block(const char* position) {
  char* text = static_cast<char*>(malloc(TEXT_BLOCK_SIZE));
  if (text == nullptr) report_memory_error();
  size_t length = 0;
  text[0] = 0;

  ScriptLine line;
  while ((position = read_script_line(position, line, true)) != nullptr) {
    if (length == 0 && line.name[0] == '{') continue;
    if (line.name[0] == '}') break;
    size_t added = strlen(line.name);
    if (length + added > TEXT_BLOCK_LIMIT) break;
    memcpy(text + length, line.name, added);
    length += added;
    while (length > 0 && text[length - 1] == ' ') length--;
    // A line cut for its length goes on directly in the next one.
    if (!line.cut) {
      text[length++] = '\r';
      text[length++] = '\n';
    }
    text[length] = 0;
  }
  return text;
}
