// The service sub-blocks that follow a file or folder entry and belong to its output: "ACL"
// sets the output's security descriptor, "STM" writes one of its alternate data streams. Both
// need an NT-family system; elsewhere they are passed over.
#pragma once

#include <stddef.h>
#include <stdint.h>

class ArchiveReader;
struct ExtractionOptions;

// reader: read_block has just returned the sub-block. name and wide: the finished output (wide
// null or empty when it has only its narrow name). "ACL" is applied only with process_security.
void apply_service_block(const ExtractionOptions& options, ArchiveReader& reader, const char* name,
                         const char16_t* wide);

// The descriptors set on outputs since the program started. The POSIX back end keeps none, so
// there a caller that counts some tells the user they were not applied.
extern int security_descriptors_set;

// Sets the descriptor after checking it; a descriptor that is not sound records EXIT_CRC, one
// the system refuses EXIT_WARNING.
void apply_security(ArchiveReader& reader, const char* name, const char16_t* wide);

// Writes the stream, leaving the output's times and attributes as they were.
void write_stream(ArchiveReader& reader, const char* name, const char16_t* wide);

// The path of the stream that a "STM" sub-block's extra data names (UTF-16LE: ":" and the
// stream's name) on the file at main_path, into out (STREAM_PATH_SIZE units): a one-letter
// main path gets ".\" in front so that it is not read as a drive, and the stream's name is cut
// to its safe tail. False when main path and name come to 1,026 units or more, when the name
// does not begin with ":", or when nothing of it is left but the file's own data ("::$DATA",
// ":..").
bool make_stream_path(const char16_t* main_path, const uint8_t* extra, size_t extra_size, char16_t* out);
