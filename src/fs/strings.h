// Text in three forms: narrow ANSI (names, script, messages), narrow OEM (entry names in archive
// headers) and UTF-16. Conversions, the double-byte walk, case-insensitive comparison, UTF-8.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr int NAME_SIZE = 1024;      // bytes of a narrow name buffer, units of a wide one
// Units of the path of an alternate data stream: a name and the stream's name after it may
// reach 1,025 units, plus the terminator.
constexpr int STREAM_PATH_SIZE = NAME_SIZE + 2;
constexpr int PASSWORD_SIZE = 128;

// Which bytes of the ANSI code page start a double-byte character.
struct LeadByteTable {
  bool lead[256];
  bool multi_byte;  // the page has characters of more than one byte
};

// The process-wide table of the ANSI code page, filled by build_lead_byte_table at start-up.
extern LeadByteTable ansi_lead_bytes;
void build_lead_byte_table(LeadByteTable& table);

// Position after the character at p (a lead byte before the terminator counts as one byte).
const char* next_char(const LeadByteTable& table, const char* p);
inline char* next_char(const LeadByteTable& table, char* p) {
  return const_cast<char*>(next_char(table, static_cast<const char*>(p)));
}
// First / last position of the single-byte character c, never a trail byte; null when missing.
const char* find_char(const LeadByteTable& table, const char* text, char c);
const char* find_last_char(const LeadByteTable& table, const char* text, char c);

void oem_to_ansi(const char* src, char* dst);
void ansi_to_oem(const char* src, char* dst);
void oem_to_ansi_buffer(char* buffer, size_t n);
// Never best fit: a character the ANSI page lacks becomes "?". On failure out is empty.
bool wide_to_ansi(const char16_t* wide, char* out, int capacity);
bool ansi_to_wide(const char* narrow, char16_t* out, int capacity);
void bytes_to_wide(const uint8_t* bytes, char16_t* out, size_t n);
void wide_to_bytes(const char16_t* wide, uint8_t* out, size_t n);
// UTF-8 to UTF-16; capacity counts units including the terminator.
void decode_utf8(const char* text, char16_t* out, size_t capacity);
// UTF-16 to UTF-8 without a terminator; out holds 3 bytes per unit. A lone surrogate becomes
// U+FFFD. Returns the bytes written.
size_t encode_utf8(const char16_t* wide, size_t units, char* out);

int compare_nocase(const char* a, const char* b);
int compare_nocase_n(const char* a, const char* b, size_t n);
int equal(const char* a, const char* b);
int equal_n(const char* a, const char* b, size_t n);
int equal_bytes(const void* a, const void* b, size_t n);

size_t wide_length(const char16_t* s);
void copy_wide_n(char16_t* dst, const char16_t* src, size_t n);
// strncpy that always terminates: at most size - 1 bytes and a zero.
void copy_cut(char* dst, const char* src, size_t size);
// Appends src to the text in dst (a buffer of size bytes), cut so that it stays terminated.
void append_cut(char* dst, const char* src, size_t size);

int format(char* buffer, const char* format_text, ...);
unsigned parse_decimal(const char* text);

// Upper-cases one narrow character in the OEM code page: "i" becomes "I",
// others go OEM -> ANSI, are upper-cased by the system and come back; a character that one of
// the pages lacks stays unchanged.
unsigned char upper_char(unsigned char c);
