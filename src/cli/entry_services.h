// What zub a stores right after an entry besides its data, as "STM" and "ACL" sub-blocks: the
// streams of the --stream switches and, where the system keeps them, the file's own alternate
// data streams and (with --acl) its security descriptor.
#pragma once

#include "cli/arguments.h"
#include "pack/stream_switches.h"

class ArchiveWriter;
class ServiceBlockWriter;
struct CollectedItem;

class EntryServices {
 public:
  EntryServices() = default;
  ~EntryServices();
  EntryServices(const EntryServices&) = delete;
  EntryServices& operator=(const EntryServices&) = delete;

  // The switch at args[*i] when it is one of ours (--stream FILE:NAME=SOURCE, --acl); *i then
  // moves past its value. 1: taken; 0: not ours; -1: malformed (a message was printed).
  int parse_switch(WideArguments& args, int* i);

  // Before the first entry: the writer and how stream data is coded (as entry data is).
  void begin(ArchiveWriter& writer, int level, bool encrypt);
  // Right after the entry of item was stored. A stream or descriptor that cannot be read is
  // reported and records a warning.
  void add_after(const CollectedItem& item);
  // After the last entry: reports the --stream switches whose entry was never stored.
  void end();

 private:
  void add_stream(const char16_t* stream_name, const char16_t* source_path);

  StreamSwitches streams_;
  bool acl_ = false;
  ServiceBlockWriter* blocks_ = nullptr;
};
