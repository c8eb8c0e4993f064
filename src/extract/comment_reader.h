// The archive comment (the "CMT" sub-block right after the main header) and the data of service
// sub-blocks ("CMT", "ACL", "STM"), unpacked through a data channel of their own: stored data
// is copied, packed data goes through the method-29 decoder, encrypted data is decrypted with
// the reader's password.
#pragma once

#include "fs/buffer.h"

class ArchiveReader;
class DiskFile;

// reader: opened and checked by check_archive. text: the comment in the ANSI code page (a
// UTF-16 comment converted), without a terminating zero. True when it has at least one byte.
// The reader's position is where it was before.
bool read_comment(ArchiveReader& reader, ByteBuffer& text);

// The data of the sub-block read last, into memory (sized to its unpacked size) or into a file;
// exactly one of the two. False, with EXIT_CRC recorded, when the header or the data fails its
// CRC or the data does not fill its unpacked size; false without a code for a method or version
// that cannot be decoded and for encrypted data without a password.
bool read_service_data(ArchiveReader& reader, ByteBuffer* memory, DiskFile* file);
