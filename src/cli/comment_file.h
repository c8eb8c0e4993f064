// Comment (installation script) files given to zub: UTF-16 with its byte-order mark, or UTF-8
// with or without one.
#pragma once

#include "fs/buffer.h"
#include "pack/archive_writer.h"

// The comment's bytes as they are to be stored: plain ASCII as narrow text, anything else as
// UTF-16 little-endian (*wide). False when the file cannot be read or is over 1 MB.
bool load_comment_file(const char16_t* file_name, ByteBuffer& bytes, bool* wide);

bool add_comment_file(ArchiveWriter& writer, const char16_t* file_name, const CommentCoding& coding);
