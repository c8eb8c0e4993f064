// The operating-system calls the engine makes, in the shape of the Windows calls it needs.
// os_win32*.cpp forwards them to the Windows API; os_posix*.cpp emulates a Western Windows
// (ANSI = Windows-1252, OEM = code page 437, "\" names turned into UTF-8 "/" paths at the call).
// Nothing above src/fs talks to the system except through this header and the UI callbacks.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace os {

// An open file: a HANDLE on Windows, a descriptor on POSIX. Both use -1 for "invalid".
using FileHandle = intptr_t;
constexpr FileHandle INVALID_FILE = -1;

// A search started by find_first: a HANDLE on Windows, a heap object on POSIX.
using FindHandle = intptr_t;
constexpr FindHandle INVALID_FIND = -1;

// Windows error codes; the POSIX back end maps errno onto them.
enum : uint32_t {
  ERR_SUCCESS = 0,
  ERR_FILE_NOT_FOUND = 2,
  ERR_PATH_NOT_FOUND = 3,
  ERR_ACCESS_DENIED = 5,
  ERR_INVALID_HANDLE = 6,
  ERR_NOT_ENOUGH_MEMORY = 8,
  ERR_NO_MORE_FILES = 18,
  ERR_WRITE_FAULT = 29,
  ERR_READ_FAULT = 30,
  ERR_SHARING_VIOLATION = 32,
  ERR_HANDLE_EOF = 38,
  ERR_FILE_EXISTS = 80,
  ERR_INVALID_PARAMETER = 87,
  ERR_DISK_FULL = 112,
  ERR_INSUFFICIENT_BUFFER = 122,
  ERR_INVALID_NAME = 123,
  ERR_DIR_NOT_EMPTY = 145,
  ERR_NEGATIVE_SEEK = 131,
  ERR_ALREADY_EXISTS = 183,
  ERR_DIRECTORY = 267,
};

uint32_t last_error();
void set_last_error(uint32_t code);

// Major version of an NT-family system, 0 on other Windows. The POSIX back end emulates NT 6.
int windows_nt_major();

// Milliseconds since some fixed moment; wraps like GetTickCount.
uint32_t tick_count();

// --- Files -----------------------------------------------------------------------------------

// ACCESS_ATTRIBUTES alone reads and sets only attributes and times: a read-only file opens so.
enum : uint32_t { ACCESS_READ = 1, ACCESS_WRITE = 2, ACCESS_ATTRIBUTES = 4 };
enum : uint32_t { SHARE_READ = 1, SHARE_WRITE = 2 };
enum : uint32_t { DISPOSITION_CREATE_ALWAYS = 2, DISPOSITION_OPEN_EXISTING = 3 };
enum : uint32_t {
  FLAG_SEQUENTIAL_SCAN = 1,   // reading front to back
  FLAG_BACKUP_SEMANTICS = 2,  // lets a folder be opened (to set its times)
  // A link or junction that the name ends in is opened itself, never followed (POSIX: the open
  // fails on a symbolic link).
  FLAG_OPEN_REPARSE_POINT = 4,
};

FileHandle create_file(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                       uint32_t flags);
FileHandle create_file_wide(const char16_t* name, uint32_t access, uint32_t share,
                            uint32_t disposition, uint32_t flags);
bool close_file(FileHandle file);
// One system read or write; *done receives the count moved, also on failure.
bool read_file(FileHandle file, void* buffer, uint32_t count, uint32_t* done);
bool write_file(FileHandle file, const void* buffer, uint32_t count, uint32_t* done);
// origin 0 start, 1 current, 2 end. False when the position would be invalid.
bool set_file_pointer(FileHandle file, int64_t offset, int origin, int64_t* new_position);
bool set_end_of_file(FileHandle file);
bool is_character_device_or_pipe(FileHandle file);
// File times in 100 ns units since 1601-01-01 UTC. A null pointer leaves that time unchanged.
bool set_file_times(FileHandle file, const uint64_t* creation, const uint64_t* access,
                    const uint64_t* modification);
// GetFileInformationByHandle: the attributes and the three times of an open file or folder.
bool get_file_info(FileHandle file, uint32_t* attributes, uint64_t* creation, uint64_t* access,
                   uint64_t* modification);
// The attributes of an open file or folder (opened for writing or with ACCESS_ATTRIBUTES); 0
// clears them all, as by name.
bool set_file_attributes(FileHandle file, uint32_t attributes);

bool delete_file(const char* name);
bool delete_file_wide(const char16_t* name);
// MoveFile: renames a file; fails when to exists.
bool move_file(const char* from, const char* to);

constexpr uint32_t INVALID_ATTRIBUTES = 0xFFFFFFFF;
enum : uint32_t {
  ATTR_READONLY = 0x01,
  ATTR_HIDDEN = 0x02,
  ATTR_SYSTEM = 0x04,
  ATTR_DIRECTORY = 0x10,
  ATTR_ARCHIVE = 0x20,
  ATTR_NORMAL = 0x80,
};
uint32_t get_attributes(const char* name);
uint32_t get_attributes_wide(const char16_t* name);
bool set_attributes(const char* name, uint32_t attributes);
bool set_attributes_wide(const char16_t* name, uint32_t attributes);

bool create_directory(const char* name);
bool create_directory_wide(const char16_t* name);

// The full path of name into out (size bytes); the length, 0 on failure.
uint32_t full_path_name(const char* name, char* out, uint32_t size);

struct FindData {
  uint32_t attributes;
  uint64_t creation_time, access_time, modification_time;  // UTC file times
  uint64_t size;
  char name[260];              // narrow form (narrow calls)
  char16_t name_wide[260];     // wide form (wide calls)
  char short_name[14];
};
// name is a path whose last part may hold "*" and "?". INVALID_FIND on failure (last_error set).
FindHandle find_first(const char* name, FindData* data);
FindHandle find_first_wide(const char16_t* name, FindData* data);
bool find_next(FindHandle search, FindData* data);
bool find_next_wide(FindHandle search, FindData* data);
void find_close(FindHandle search);

// --- Security --------------------------------------------------------------------------------

// The parts of a security descriptor (SECURITY_INFORMATION bits).
enum : uint32_t { SECURITY_OWNER = 1, SECURITY_GROUP = 2, SECURITY_DACL = 4, SECURITY_SACL = 8 };

// Sets the given parts of a self-relative security descriptor on a file or folder, through a
// handle opened without following a link that the name ends in. The Windows back end checks the
// descriptor with the system as well, enables the privileges for owners and system lists for
// this call only (putting back their previous state), and leaves SECURITY_SACL out when the
// process cannot have that privilege. The POSIX back end stores nothing: it only checks that
// the file exists.
bool set_file_security(const char* name, const void* descriptor, uint32_t length, uint32_t parts);
bool set_file_security_wide(const char16_t* name, const void* descriptor, uint32_t length, uint32_t parts);

#ifndef _WIN32
// Tests only: the calls of set_file_security that reached an existing file, and the last one's
// system path, descriptor length and parts.
struct SecurityCalls {
  int count;
  uint32_t length, parts;
  char path[1024];
};
SecurityCalls& security_calls_for_tests();
#endif

// --- Times -----------------------------------------------------------------------------------

struct SystemTime {
  uint16_t year, month, weekday, day, hour, minute, second, milliseconds;
};
bool file_time_to_local(uint64_t utc, uint64_t* local);
bool local_to_file_time(uint64_t local, uint64_t* utc);
bool file_time_to_system_time(uint64_t time, SystemTime* out);
bool system_time_to_file_time(const SystemTime& time, uint64_t* out);

// --- Code pages ------------------------------------------------------------------------------

enum CodePage : uint32_t { CP_ANSI = 0, CP_OEM = 1 };
// Largest character of the ANSI code page in bytes (1, or 2 for a double-byte page).
int ansi_max_char_size();
bool is_ansi_lead_byte(uint8_t byte);
// MultiByteToWideChar: srclen -1 converts the terminator too. Returns units written, 0 on failure.
int multibyte_to_wide(CodePage page, const char* src, int srclen, char16_t* dst, int capacity);
// WideCharToMultiByte without best-fit mappings: a character the page lacks becomes "?".
int wide_to_multibyte(CodePage page, const char16_t* src, int srclen, char* dst, int capacity);
// OEM <-> ANSI, n bytes, through UTF-16 without best-fit mappings (OemToCharBuff and
// CharToOemBuff would map best fit, ANSI "..." to "."); src and dst may be the same.
void oem_to_ansi_bytes(const char* src, char* dst, uint32_t n);
void ansi_to_oem_bytes(const char* src, char* dst, uint32_t n);
// CharUpperA on one ANSI character.
uint8_t upper_ansi_char(uint8_t c);
// CompareStringA(user default locale, ignore case | string sort): -1, 0 or 1.
int compare_ansi_nocase(const char* a, int alen, const char* b, int blen);
// wvsprintfA: at most 1024 bytes written including the terminator; the length.
int format_v(char* buffer, const char* format, va_list args);

#ifndef _WIN32
// Tests only: switch the emulated ANSI code page to a double-byte page (lead bytes 0x81-0x9F and
// 0xE0-0xFC, as in the usual Japanese page) or back to Windows-1252.
void use_test_double_byte_code_page(bool on);
#endif

// --- Process ---------------------------------------------------------------------------------

bool set_environment_variable(const char* name, const char* value);
// The value's length without the terminator, 0 when missing; a value that does not fit in size
// bytes returns the size it needs and leaves out untouched.
uint32_t get_environment_variable(const char* name, char* out, uint32_t size);

// ExpandEnvironmentStrings: %name% references replaced by the variables' values; an unknown
// name keeps its percent signs. Returns the size the result needs including the terminator, 0 on
// failure; when that is more than size, out holds nothing usable.
uint32_t expand_environment_strings(const char* text, char* out, uint32_t size);
// The string "ProgramFilesDir" of the local machine's key
// "Software\Microsoft\Windows\CurrentVersion" (the POSIX back end answers "C:\Program Files");
// false when it cannot be read.
bool program_files_folder(char* out, uint32_t size);
// GetTempPath: the temporary folder, ending in a backslash; its length, 0 on failure or when it
// does not fit in size bytes.
uint32_t temp_folder(char* out, uint32_t size);
// Creates a new folder that only the user, SYSTEM and the administrators can open (POSIX: mode
// 0700). Fails with ERR_ALREADY_EXISTS (183) when the name exists: an existing folder is never
// taken over.
bool create_private_directory(const char* name);

// The full name of the running program in the ANSI code page with "\" separators; its length,
// 0 when the system does not tell.
uint32_t program_file_name(char* out, uint32_t size);
// Runs a program (found on the search path) with the arguments given, argv[0] being its name,
// the list ending in a null; waits for it and returns its exit code, -1 when it cannot start.
// The standard streams are shared.
int run_program(const char16_t* const* argv);

// Whether the C stream with descriptor fd is a terminal (a console window on Windows, where
// the null device counts as a character device too).
bool is_terminal(int fd);

// Ends the process at once with code.
[[noreturn]] void exit_process(uint32_t code);

// Fills buffer with size bytes from the system's secure random source (for salts). False when
// the source fails; buffer is then not to be used.
bool random_bytes(void* buffer, size_t size);

// A block of size bytes (not cleared) for memory that is read at random all over, such as the
// PPM model's: on POSIX aligned to and asked for in huge pages, where one TLB entry covers 2 MB
// instead of 4 KB; plain heap memory on Windows. Null when memory is exhausted.
void* allocate_large(size_t size);
// The same, cleared, for a sliding window that must read as zeros where nothing was written yet.
// On Windows a large heap block is fresh pages, which arrive cleared as they are first touched.
void* allocate_large_zeroed(size_t size);
void free_large(void* block);

}  // namespace os
