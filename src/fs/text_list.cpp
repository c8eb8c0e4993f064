// TextList: narrow texts one after another, the wide forms of those that have one in
// a second buffer, and the narrow offsets of those texts so that the two can be walked together.
#include "fs/text_list.h"

#include <string.h>

#include "fs/strings.h"

void TextList::add(const char* narrow, const char16_t* wide) {
  size_t offset = texts_.length();
  texts_.append(reinterpret_cast<const uint8_t*>(narrow), strlen(narrow) + 1);
  if (wide != nullptr && wide[0] != 0) {
    offsets_.push_back(static_cast<uint32_t>(offset));
    wide_texts_.append(wide, wide_length(wide) + 1);
  }
  count_++;
}

void TextList::rewind() { read_narrow_ = read_wide_ = read_offset_ = 0; }

bool TextList::next(const char** narrow, const char16_t** wide) {
  if (read_narrow_ >= texts_.length()) return false;
  const char* text = reinterpret_cast<const char*>(texts_.data()) + read_narrow_;
  const char16_t* wide_text = nullptr;
  if (read_offset_ < offsets_.length() && offsets_.data()[read_offset_] == read_narrow_) {
    wide_text = wide_texts_.data() + read_wide_;
    read_wide_ += wide_length(wide_text) + 1;
    read_offset_++;
  }
  read_narrow_ += strlen(text) + 1;
  if (narrow != nullptr) *narrow = text;
  if (wide != nullptr) *wide = wide_text;
  return true;
}

bool TextList::next_copy(char* narrow, char16_t* wide, size_t size) {
  const char* text;
  const char16_t* wide_text;
  if (!next(&text, &wide_text)) return false;
  if (narrow != nullptr) copy_cut(narrow, text, size);
  if (wide != nullptr && size != 0) {
    size_t length = wide_text != nullptr ? wide_length(wide_text) : 0;
    if (length > size - 1) length = size - 1;
    copy_wide_n(wide, wide_text != nullptr ? wide_text : u"", length);
    wide[length] = 0;
  }
  return true;
}

void TextList::clear() {
  texts_.clear();
  wide_texts_.clear();
  offsets_.clear();
  count_ = 0;
  rewind();
}
