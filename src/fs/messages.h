// Every user-visible text by its string-table number.
#pragma once

enum MessageNumber {
  MSG_SELECT_DESTINATION = 100,
  MSG_EXTRACTING = 101,
  MSG_SKIPPING = 102,
  MSG_UNEXPECTED_END = 103,
  MSG_FILE_HEADER_CORRUPT = 104,
  MSG_COMMENT_HEADER_CORRUPT = 105,
  MSG_COMMENT_CORRUPT = 106,
  MSG_NOT_ENOUGH_MEMORY = 107,
  MSG_UNKNOWN_METHOD = 108,
  MSG_CANNOT_OPEN = 109,
  MSG_CANNOT_CREATE = 110,
  MSG_CANNOT_CREATE_FOLDER = 111,
  MSG_ENCRYPTED_CRC_FAILED = 112,
  MSG_CRC_FAILED = 113,
  MSG_PACKED_CRC_FAILED = 114,
  MSG_WRONG_PASSWORD = 115,
  MSG_WRITE_ERROR = 116,
  MSG_READ_ERROR = 117,
  MSG_CLOSE_ERROR = 118,
  MSG_VOLUME_ABSENT = 119,
  MSG_UNKNOWN_FORMAT = 120,
  MSG_EXTRACTING_FROM = 121,
  MSG_NEXT_VOLUME = 123,
  MSG_ARCHIVE_HEADER_CORRUPT = 124,
  MSG_CLOSE = 125,
  MSG_ERROR_CAPTION = 126,
  MSG_ERRORS_ENCOUNTERED = 127,
  MSG_BYTES = 128,
  MSG_MODIFIED_ON = 129,
  MSG_FOLDER_NOT_ACCESSIBLE = 130,
  MSG_FILES_NOT_CREATED = 131,
  MSG_FILES_CORRUPT = 132,
  MSG_ALL_FILES = 133,
  MSG_DEFAULT_TEXT_FIRST = 150,
  MSG_DEFAULT_TEXT_LAST = 155,
};

// The text of a string-table number in one of eight rotating buffers of 256 bytes; a number the
// table lacks gives the empty text.
const char* get_message_text(int number);

// Loads string `number` of the program's string table (at most size - 1 bytes); false if missing.
bool load_string(int number, char* out, int size);

// Whether the program's resources hold a dialog of that name.
bool has_dialog_resource(const char* name);
// The full path of the program's own file.
void program_file_name(char* out, int size);
