// ExtractionOptions: what one extraction run extracts, from which archives, and how.
#pragma once

#include <stdint.h>

#include "fs/strings.h"
#include "fs/text_list.h"

struct ExtractionOptions {
  ExtractionOptions();
  ~ExtractionOptions();
  ExtractionOptions(const ExtractionOptions&) = delete;
  ExtractionOptions& operator=(const ExtractionOptions&) = delete;

  void add_file_mask(const char* mask) { file_masks.add(mask, nullptr); }
  void add_archive_name(const char* narrow, const char16_t* wide) { archive_names.add(narrow, wide); }

  char command[16];  // "X" extracts; "T" decodes and checks every entry without writing
  TextList file_masks;
  TextList archive_names;
  char dest_path[NAME_SIZE];
  char16_t dest_path_wide[NAME_SIZE];
  char password[PASSWORD_SIZE];
  bool process_security;
  int32_t set_mtime, set_ctime, set_atime;
  bool archive_share_write;
};

inline bool is_test_run(const ExtractionOptions& options) { return options.command[0] == 'T'; }
