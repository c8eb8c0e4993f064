/*
 * Writes the sub-blocks that follow each stored entry. The calls go in order: parse_switch while
 * the command line is read, begin before the first entry, add_after once per stored entry, and end
 * after the last. begin creates the ServiceBlockWriter that every later call writes through, and
 * end destroys it. streams_ holds the --stream switches and remembers which of them matched an
 * entry, so that end can report the rest.
 */
#include "cli/entry_services.h"

#include <new>

#include "cli/commands.h"
#include "cli/file_metadata.h"
#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/strings.h"
#include "pack/file_collector.h"
#include "pack/service_block_writer.h"

// Deletes the block writer here too when end was never reached; after end it is already null.
EntryServices::~EntryServices() { delete blocks_; }

int EntryServices::parse_switch(WideArguments& args, int* i) {
  const char16_t* arg = args[*i];
  if (is_switch(arg, "--acl")) {
    if (!security_descriptors_available()) {
      print_error("--acl: this system keeps no security descriptors to store");
      return -1;
    }
    acl_ = true;
    return 1;
  }
  if (!is_switch(arg, "--stream")) return 0;
  if (*i + 1 >= args.count() || !streams_.add(args[*i + 1])) {
    print_error("--stream needs FILE:NAME=SOURCE (FILE: the entry's path as stored)");
    return -1;
  }
  ++*i;
  return 1;
}

void EntryServices::begin(ArchiveWriter& writer, int level, bool encrypt) {
  // A second begin replaces the earlier writer instead of leaking it.
  delete blocks_;
  blocks_ = new (std::nothrow) ServiceBlockWriter(writer, level, encrypt);
  if (blocks_ == nullptr) report_memory_error();
}

void EntryServices::add_stream(const char16_t* stream_name, const char16_t* source_path) {
  char narrow[NAME_SIZE];
  narrow_name(source_path, narrow, sizeof(narrow));
  DiskFile source;
  source.report_errors = false;  // a stream that cannot be read is left out, not fatal
  AddResult result = ADD_READ_ERROR;
  // result stays ADD_READ_ERROR when the source cannot be opened, so a missing source and a failed
  // write take the same warning path; an empty narrow name is passed as null.
  if (source.open(source_path, narrow[0] != 0 ? narrow : nullptr)) result = blocks_->add_stream(stream_name, source);
  if (result != ADD_OK) {
    print_error_name("cannot store the stream from ", source_path);
    set_exit_code(EXIT_WARNING);
  }
}

void EntryServices::add_after(const CollectedItem& item) {
  for (size_t i = 0; i < streams_.count(); i++) {
    if (streams_.is_for(i, item.name)) add_stream(streams_.stream_name(i), streams_.source(i));
  }
  WideBuffer names;
  list_named_streams(item.path, names);
  // names holds terminated names back to back, e.g. ':a',0,':bc',0: at moves from 0 to 3 to 7 and
  // the loop stops at the buffer's length.
  for (size_t at = 0; at < names.length();) {
    const char16_t* stream_name = names.data() + at;
    size_t length = wide_length(stream_name);
    at += length + 1;
    char16_t path[STREAM_PATH_SIZE];
    const size_t path_length = wide_length(item.path);
    // The stream's path is the file's path followed by ':name'; the >= test keeps one unit free
    // for the terminator written below.
    if (path_length + length >= static_cast<size_t>(STREAM_PATH_SIZE)) {
      print_error_name("a stream's path is too long: ", stream_name);
      set_exit_code(EXIT_WARNING);
      continue;
    }
    copy_wide_n(path, item.path, path_length);
    copy_wide_n(path + path_length, stream_name, length);
    path[path_length + length] = 0;
    add_stream(stream_name, path);
  }
  // After the streams: a descriptor that denies writing would otherwise keep them out.
  if (acl_) {
    ByteBuffer descriptor;
    if (!read_security_descriptor(item.path, descriptor) ||
        !blocks_->add_security(descriptor.data(), static_cast<uint32_t>(descriptor.length()))) {
      print_error_name("cannot store the security descriptor of ", item.path);
      set_exit_code(EXIT_WARNING);
    }
  }
}

void EntryServices::end() {
  for (size_t i = 0; i < streams_.count(); i++) {
    if (streams_.used(i)) continue;
    print_error_name("--stream: no entry stored as ", streams_.entry_name(i));
    set_exit_code(EXIT_WARNING);
  }
  // Null afterwards, so neither the destructor nor a later begin deletes it again.
  delete blocks_;
  blocks_ = nullptr;
}
