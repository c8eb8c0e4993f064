// Selection of entries: an entry name against the mask list of the extraction options.
#pragma once

class TextList;

// The 1-based index of the first mask that matches name (folders compared as the extractor
// does, without regard to case), 0 for none. A name of 1024 bytes or more, or a wide name of
// 1024 units or more, never matches. *exact (when given) tells whether that mask equals the
// name itself.
int match_entry(TextList& masks, const char* name, const char16_t* wide, bool* exact);
