// The command line as UTF-16 texts: UTF-8 arguments on POSIX, the wide command line on Windows.
#pragma once

#include "fs/buffer.h"

class WideArguments {
 public:
  WideArguments() = default;
  // The texts may hold a password: they are wiped when the arguments go.
  ~WideArguments();
  WideArguments(const WideArguments&) = delete;
  WideArguments& operator=(const WideArguments&) = delete;

  // Also lists the texts for wipe_secrets, so that a fatal stop wipes them too.
  bool load(int argc, char** argv);
  // Overwrites argument index from unit keep on, in our copy and, where the system lets a
  // process change it, in the command line others can read (a password given as a switch).
  void wipe(int index, int keep);
  int count() const { return count_; }
  const char16_t* operator[](int index) const { return texts_.data() + offsets_.data()[index]; }

 private:
  void add(const char16_t* text, size_t units);

  void list_as_secret();
  void wipe_original(int index, int keep);

  WideBuffer texts_;
  GrowableBuffer<uint32_t> offsets_;
  int count_ = 0;
  char** original_ = nullptr;
};

// Whether an argument is exactly the ASCII text given (a switch or a command word).
bool is_switch(const char16_t* arg, const char* ascii);
// Byte-exact output on the stream: Windows' C runtime would otherwise write "\n" as "\r\n".
void make_stream_binary(void* stream);
// Writes wide text to a stream as UTF-8.
void print_wide(void* stream, const char16_t* text);
// The narrow ANSI form of a wide name, or an empty text when the ANSI code page cannot hold it.
void narrow_name(const char16_t* wide, char* out, int size);
