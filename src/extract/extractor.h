// Extractor: walks the blocks of every archive named in the options and turns each selected
// file entry into a file and each selected folder entry into a folder below the current
// folder (or dest_path), with the replace question, the password prompt and the CRC check.
#pragma once

#include <stdint.h>

#include "extract/data_channel.h"
#include "fs/strings.h"
#include "unpack/lz_decoder.h"

class ArchiveReader;
struct ExtractionOptions;

class Extractor {
 public:
  Extractor();
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // Records EXIT_WARNING when nothing was extracted in a run that was not cancelled.
  void extract_all(ExtractionOptions& options);
  // Opens and extracts archive_name.
  void extract_archive(ExtractionOptions& options);
  // header_size: the result of read_block. False stops this archive.
  bool process_block(ArchiveReader& reader, ExtractionOptions& options, int header_size);

  DataChannel channel;
  // Method-29 decoding through channel, for the whole run: solid entries continue its window.
  LzDecoder decoder;
  uint32_t extracted_count;
  char archive_name[NAME_SIZE];
  char16_t archive_name_wide[NAME_SIZE];
  char entry_password[PASSWORD_SIZE];
  char output_name[NAME_SIZE];
  char16_t output_name_wide[NAME_SIZE];
  bool output_complete;
  bool stop_at_next_file;

 private:
  // One file block, from its name to the end of the entry.
  bool process_entry(ArchiveReader& reader, ExtractionOptions& options);
  void extract_folder(ArchiveReader& reader, ExtractionOptions& options);
  // False when the entry's data cannot be followed (the archive stops).
  bool extract_file(ArchiveReader& reader, ExtractionOptions& options, const char* name,
                    bool decode_only, bool write);
  // End of the entry: false stops the archive.
  bool finish_entry(ArchiveReader& reader, bool written);
  bool ask_entry_password(const char* name);
};
