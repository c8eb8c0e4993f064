// The text conversions of the HTML view: plain text to HTML and back, and the document that is
// handed to the browser control. Texts are ANSI and NUL-terminated; results are written to a
// ByteBuffer whose length excludes the terminator that follows the content.
#pragma once

#include "fs/buffer.h"

// A closing tag ("</", at most 17 characters, ">") somewhere in the text.
bool looks_like_html(const char* text);
// The default style, then the text with every CR LF pair after the first of a run written as
// "<br>" (the run itself dropped) and every space after a space as "&nbsp;".
void plain_to_html(const char* text, ByteBuffer& out);
// The text without tags: "</p>" and "<br>" become line breaks, a style element is dropped, runs
// of spaces collapse; for HTML input also line breaks become spaces and entities are dropped.
void html_to_plain(const char* text, ByteBuffer& out);
// The document for the browser: "<html>", in UTF-8 mode a head declaring the character set, the
// text (an "<html>" of its own not repeated), converted when it is plain. In UTF-8 mode the
// result is the byte order mark and UTF-8; when the conversion fails it stays ANSI and the
// declaration is disabled.
void build_html_document(const char* text, bool utf8_mode, ByteBuffer& out);
// Mutable NUL-terminated view of a buffer's content.
const char* buffer_text(ByteBuffer& buffer);
