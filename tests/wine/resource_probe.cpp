// Opens the module's file as a resource library and checks what the module and its translators
// rely on: the string table texts and gaps, icon 100, bitmap 101, the manifest and the layout
// of its dialogs. Prints one line per mismatch; exits 0 when everything matches.
//
//   resource_probe.exe zubsfx.exe
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include "ui/string_table.h"

namespace {

// These counters are shared by every check below. main prints both of them and returns 1 when
// failures is nonzero.
int failures = 0;
int checks = 0;

// Prints one "FAIL: " line using printf formatting and counts a failure. It does not count a
// check, so callers that use it directly increment checks themselves.
void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("FAIL: ", stdout);
  vprintf(format, args);
  fputc('\n', stdout);
  va_end(args);
  failures++;
}

// Counts one check and prints the label when ok is false. Returning ok lets a caller stop early,
// as check_icon does when the group is absent.
bool check(bool ok, const char* what) {
  checks++;
  if (!ok) fail("%s", what);
  return ok;
}

// Searches string_table by number, one entry at a time. A nullptr result means the module must
// have no string with that id.
const char* expected_text(int number) {
  for (const StringTableEntry& entry : string_table)
    if (entry.number == number) return entry.text;
  return nullptr;
}

// Shows a resource text with its line breaks visible.
void print_visible(const WCHAR* text, int length) {
  for (int i = 0; i < length; i++) {
    if (text[i] == '\n') fputs("\\n", stdout);
    else if (text[i] == '\r') fputs("\\r", stdout);
    else if (text[i] < 0x20 || text[i] > 0x7e) printf("\\u%04x", text[i]);
    else fputc(static_cast<char>(text[i]), stdout);
  }
}

// Compares every string id from 96 to 159 with string_table. It reports two kinds of mismatch: a
// string that exists where the table has no entry, and a text that differs in length or content
// from its entry.
void check_strings(HMODULE module) {
  // The string blocks that hold 100..155 cover 96..159; nothing else may be in them.
  for (int number = 96; number <= 159; number++) {
    const WCHAR* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a read-only pointer into the resource in text
    // and returns the length in UTF-16 units. That text is not zero-terminated, so it is only ever
    // used together with length.
    int length = LoadStringW(module, number, reinterpret_cast<LPWSTR>(&text), 0);
    const char* expected = expected_text(number);
    checks++;
    // No table entry means no string may exist, so any nonzero length is reported.
    if (expected == nullptr) {
      if (length != 0) {
        printf("FAIL: string %d should not exist but is \"", number);
        print_visible(text, length);
        puts("\"");
        failures++;
      }
      continue;
    }
    // Each expected byte is widened as unsigned char before it is compared with a UTF-16 unit. A
    // byte 0xE9 therefore matches unit 0x00E9, and "Cancel" matches only a 6-unit resource.
    bool same = length == static_cast<int>(strlen(expected));
    for (int i = 0; same && i < length; i++) same = text[i] == static_cast<unsigned char>(expected[i]);
    if (!same) {
      printf("FAIL: string %d is \"", number);
      // When the length is 0, text is not read.
      if (length > 0) print_visible(text, length);
      printf("\" (%d units)\n      expected \"", length);
      // Only '\n' is escaped in the expected text, which matches the way print_visible shows line
      // breaks.
      for (const char* p = expected; *p; p++) {
        if (*p == '\n') fputs("\\n", stdout);
        else fputc(*p, stdout);
      }
      puts("\"");
      failures++;
    }
  }
}

// Finds, loads and locks a resource. A missing or unloadable resource yields nullptr and leaves
// *size untouched, which is why every caller sets size to 0 first.
const BYTE* resource_data(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return nullptr;
  *size = SizeofResource(module, found);
  return static_cast<const BYTE*>(LockResource(loaded));
}

#pragma pack(push, 2)
// This is the layout of a group icon entry inside a resource: 14 bytes with 2-byte packing. The
// last field is the RT_ICON id of the image, not a file offset.
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

void check_icon(HMODULE module) {
  DWORD size = 0;
  const BYTE* group = resource_data(module, MAKEINTRESOURCEA(100), RT_GROUP_ICON, &size);
  // The group header is 6 bytes (reserved, type, count), so this requires at least one entry after
  // it.
  if (!check(group != nullptr && size >= 6 + sizeof(GroupIconEntry), "icon group 100 exists"))
    return;
  WORD count = *reinterpret_cast<const WORD*>(group + 4);
  // Confirms that all count entries lie inside the resource before any is read. For example, 3
  // images need 6 + 3 * 14 = 48 bytes.
  if (!check(count >= 1 && size >= 6 + count * sizeof(GroupIconEntry), "icon group 100 has images"))
    return;
  bool has_32 = false;
  for (WORD i = 0; i < count; i++) {
    // Entries begin right after the 6-byte header.
    const GroupIconEntry* entry = reinterpret_cast<const GroupIconEntry*>(group + 6) + i;
    DWORD image_size = 0;
    const BYTE* image = resource_data(module, MAKEINTRESOURCEA(entry->id), RT_ICON, &image_size);
    checks++;
    if (image == nullptr) {
      fail("icon image %u of group 100 is missing", entry->id);
      continue;
    }
    // TRUE selects an icon and 0x00030000 is the format version the API takes for icon resources.
    // The sizes of 0 with LR_DEFAULTCOLOR keep the image's own size; the handle is only a test of
    // decoding.
    HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image), image_size, TRUE, 0x00030000,
                                          0, 0, LR_DEFAULTCOLOR);
    if (icon == nullptr) fail("icon image %u of group 100 cannot be made into an icon", entry->id);
    else DestroyIcon(icon);
    // The size tested here comes from the group entry, not from the image data.
    if (entry->width == 32 && entry->height == 32) has_32 = true;
  }
  check(has_32, "icon 100 has a 32x32 image");
}

void check_bitmap(HMODULE module) {
  DWORD size = 0;
  const BYTE* data = resource_data(module, MAKEINTRESOURCEA(101), RT_BITMAP, &size);
  // The header must fit before any of its fields are read.
  if (!check(data != nullptr && size >= sizeof(BITMAPINFOHEADER), "bitmap 101 exists")) return;
  const BITMAPINFOHEADER* info = reinterpret_cast<const BITMAPINFOHEADER*>(data);
  checks++;
  // The picture static is 61 x 186 dialog units: 91 x 302 pixels with 8-point MS Sans Serif.
  if (info->biSize < sizeof(BITMAPINFOHEADER) || info->biWidth <= 0 || info->biWidth > 92 ||
      info->biHeight == 0 || info->biHeight > 302 || info->biHeight < -302) {
    fail("bitmap 101 is %ld x %ld pixels; it must fit 92 x 302", static_cast<long>(info->biWidth),
         static_cast<long>(info->biHeight));
    return;
  }
  // A negative biHeight marks a top-down bitmap; the number of rows is its magnitude.
  long height = info->biHeight < 0 ? -info->biHeight : info->biHeight;
  // The palette has biClrUsed entries when that field is set. Otherwise it has 2^bit count entries
  // at 8 bits or fewer, and none at higher depths; 4-bit gives 16 entries of 4 bytes.
  DWORD colours = info->biClrUsed ? info->biClrUsed
                                  : (info->biBitCount <= 8 ? 1u << info->biBitCount : 0u);
  // Each row is padded to 4 bytes. For width 91 at 8 bits, 728 bits round up to 768, giving 96
  // bytes per row.
  DWORD stride = ((info->biWidth * info->biBitCount + 31) / 32) * 4;
  // Pixel bytes are counted only for BI_RGB, because compressed sizes cannot be derived from the
  // header. For 91 x 302 at 8 bits, this is 40 + 256 * 4 + 96 * 302 = 30056 bytes.
  DWORD needed = info->biSize + colours * 4 + (info->biCompression == BI_RGB ? stride * height : 0);
  if (needed > size) fail("bitmap 101 is truncated: %lu bytes, needs %lu", size, needed);
  checks++;
  // This size check is counted separately from the truncation check.
  if (size > 32768) fail("bitmap 101 takes %lu bytes; keep it under 32 KB", size);
}

// Searches the raw bytes for the text. The manifest texts are found only if it is stored in a
// single-byte encoding.
bool contains(const BYTE* data, DWORD size, const char* text) {
  size_t length = strlen(text);
  // The bound i + length <= size keeps memcmp inside the data. When the text is longer than the
  // data, the loop never runs and the function returns false.
  for (DWORD i = 0; i + length <= size; i++)
    if (memcmp(data + i, text, length) == 0) return true;
  return false;
}

void check_manifest(HMODULE module) {
  DWORD size = 0;
  // Type 24 is RT_MANIFEST, and id 1 is the manifest the loader reads for an executable.
  const BYTE* data = resource_data(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24), &size);
  if (!check(data != nullptr, "manifest resource 1 of type 24 exists")) return;
  // Each text is searched for on its own, so its position within the manifest and the order of the
  // texts are not checked.
  const char* required[] = {"requestedExecutionLevel", "\"asInvoker\"",
                            "\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                            "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\"",
                            "processorArchitecture=\"x86\""};
  for (const char* text : required) {
    checks++;
    if (!contains(data, size, text)) fail("manifest lacks %s", text);
  }
}

// Reads a dialog template field that is either an ordinal (0xFFFF, n) or a zero-terminated
// wide string; ordinals of the predefined control classes are returned as their names.
const WORD* read_name(const WORD* p, char* out, size_t out_size, int* ordinal) {
  *ordinal = -1;
  out[0] = 0;
  if (*p == 0xFFFF) {
    *ordinal = p[1];
    static const char* const classes[] = {"button", "edit", "static", "listbox", "scrollbar",
                                          "combobox"};
    // Ordinals 0x80 to 0x85 are the predefined class atoms, from button through combobox in table
    // order. Any other ordinal prints as "#n".
    if (*ordinal >= 0x80 && *ordinal <= 0x85) snprintf(out, out_size, "%s", classes[*ordinal - 0x80]);
    else snprintf(out, out_size, "#%d", *ordinal);
    return p + 2;
  }
  size_t n = 0;
  // Units of 0x80 and above become '?'. Characters beyond out_size - 1 are dropped, but p still
  // advances to the terminator, so the return value always points past the field.
  while (*p) {
    if (n + 1 < out_size) out[n++] = *p < 0x80 ? static_cast<char>(*p) : '?';
    p++;
  }
  out[n] = 0;
  return p + 1;
}

// Dialog items start on 4-byte boundaries measured from the start of the template. For example,
// offset 58 rounds up to 60 and offset 60 stays 60.
const WORD* align_dword(const WORD* p, const BYTE* base) {
  size_t offset = reinterpret_cast<const BYTE*>(p) - base;
  return reinterpret_cast<const WORD*>(base + ((offset + 3) & ~static_cast<size_t>(3)));
}

struct ExpectedControl {
  int id;  // -1 for the labels and the line
  const char* class_name;
  const char* text;
  short x, y, cx, cy;
  DWORD type_mask, type;  // (style & type_mask) == type
  DWORD flags;            // all of these style bits are set
};

// Controls are listed in template order because check_dialog pairs them by index, so a reordered
// resource fails. For the combobox, mask 3 selects the low style bits that choose simple, dropdown
// or dropdown list.
const ExpectedControl start_controls[] = {
    {105, "static", "", 6, 9, 61, 186, SS_TYPEMASK, SS_BITMAP, 0},
    {-1, "static", "&Destination folder", 75, 147, 84, 8, SS_TYPEMASK, SS_LEFT, 0},
    {101, "combobox", "", 75, 157, 196, 24, 3, CBS_DROPDOWN, CBS_AUTOHSCROLL},
    {102, "button", "Bro&wse...", 278, 156, 60, 14, BS_TYPEMASK, BS_PUSHBUTTON, 0},
    {103, "edit", "", 75, 9, 264, 131, 0, 0, ES_MULTILINE},
    {-1, "static", "Installation progress", 75, 175, 84, 8, SS_TYPEMASK, SS_LEFT, 0},
    {104, "msctls_progress32", "", 75, 185, 264, 10, 0, 0, 0x01 /* PBS_SMOOTH */ | WS_BORDER},
    {-1, "static", "", 0, 201, 349, 1, SS_TYPEMASK, SS_ETCHEDHORZ, 0},
    {IDOK, "button", "Install", 211, 207, 60, 14, BS_TYPEMASK, BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, "button", "Cancel", 278, 207, 60, 14, BS_TYPEMASK, BS_PUSHBUTTON, 0},
};

const ExpectedControl license_controls[] = {
    {102, "static", "", 6, 9, 61, 186, SS_TYPEMASK, SS_BITMAP, 0},
    {101, "edit", "", 75, 9, 264, 186, 0, 0, ES_MULTILINE | ES_READONLY},
    {-1, "static", "", 0, 201, 349, 1, SS_TYPEMASK, SS_ETCHEDHORZ, 0},
    {IDOK, "button", "Accept", 211, 207, 60, 14, BS_TYPEMASK, BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, "button", "Decline", 278, 207, 60, 14, BS_TYPEMASK, BS_PUSHBUTTON, 0},
};

const ExpectedControl password_controls[] = {
    {-1, "static", "&Enter password for the encrypted file:", 6, 8, 170, 8, SS_TYPEMASK, SS_LEFT, 0},
    {102, "static", "", 6, 16, 170, 8, 0, 0, SS_PATHELLIPSIS},
    {101, "edit", "", 6, 26, 170, 12, 0, 0, ES_PASSWORD | ES_AUTOHSCROLL},
    {IDOK, "button", "OK", 36, 48, 50, 14, BS_TYPEMASK, BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, "button", "Cancel", 96, 48, 50, 14, BS_TYPEMASK, BS_PUSHBUTTON, 0},
};

const ExpectedControl volume_controls[] = {
    {-1, "button", "", 6, 4, 182, 107, BS_TYPEMASK, BS_GROUPBOX, 0},
    {-1, "static", "You need to have the following volume to continue extraction:", 13, 16, 168, 16,
     SS_TYPEMASK, SS_LEFT, 0},
    {101, "edit", "", 13, 53, 168, 12, 0, 0, ES_AUTOHSCROLL},
    {102, "button", "&Browse...", 131, 36, 50, 14, BS_TYPEMASK, BS_PUSHBUTTON, 0},
    {-1, "static",
     "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break "
     "extraction",
     13, 82, 168, 24, SS_TYPEMASK, SS_LEFT, 0},
    {IDOK, "button", "OK", 42, 119, 50, 14, BS_TYPEMASK, BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, "button", "Cancel", 102, 119, 50, 14, BS_TYPEMASK, BS_PUSHBUTTON, 0},
};

// The group box sits at y -1, so the coordinates are signed shorts.
const ExpectedControl replace_controls[] = {
    {-1, "static", "The following file already exists", 9, 8, 149, 8, SS_TYPEMASK, SS_CENTER, 0},
    {101, "static", "", 9, 18, 149, 8, 0, 0, SS_PATHELLIPSIS},
    {-1, "static", "Would you like to replace the existing file", 9, 33, 149, 8, SS_TYPEMASK, SS_LEFT, 0},
    {102, "static", "", 10, 46, 18, 20, SS_TYPEMASK, SS_ICON, 0},
    {104, "static", "", 37, 47, 121, 8, SS_TYPEMASK, SS_LEFT, 0},
    {106, "static", "", 37, 57, 121, 8, SS_TYPEMASK, SS_LEFT, 0},
    {-1, "static", "with this one ?", 9, 71, 149, 8, SS_TYPEMASK, SS_LEFT, 0},
    {103, "static", "", 10, 84, 18, 20, SS_TYPEMASK, SS_ICON, 0},
    {105, "static", "", 37, 85, 121, 8, SS_TYPEMASK, SS_LEFT, 0},
    {107, "static", "", 37, 95, 121, 8, SS_TYPEMASK, SS_LEFT, 0},
    {-1, "button", "", 2, -1, 164, 111, BS_TYPEMASK, BS_GROUPBOX, 0},
    {108, "button", "&Yes", 9, 115, 50, 13, BS_TYPEMASK, BS_DEFPUSHBUTTON, 0},
    {111, "button", "Yes to &All", 59, 115, 50, 13, BS_TYPEMASK, BS_PUSHBUTTON, 0},
    {110, "button", "&Rename", 109, 115, 50, 13, BS_TYPEMASK, BS_PUSHBUTTON, 0},
    {109, "button", "&No", 9, 128, 50, 13, BS_TYPEMASK, BS_PUSHBUTTON, 0},
    {112, "button", "No to A&ll", 59, 128, 50, 13, BS_TYPEMASK, BS_PUSHBUTTON, 0},
    {113, "button", "&Cancel", 109, 128, 50, 13, BS_TYPEMASK, BS_PUSHBUTTON, 0},
};

const ExpectedControl rename_controls[] = {
    {-1, "button", "", 3, 2, 153, 67, BS_TYPEMASK, BS_GROUPBOX, 0},
    {-1, "static", "Rename file", 6, 11, 145, 8, SS_TYPEMASK, SS_LEFT, 0},
    {101, "edit", "", 6, 22, 145, 12, 0, 0, ES_READONLY | ES_AUTOHSCROLL},
    {-1, "static", "to", 6, 38, 145, 8, SS_TYPEMASK, SS_LEFT, 0},
    {102, "edit", "", 6, 49, 145, 12, 0, 0, ES_AUTOHSCROLL},
    {IDOK, "button", "OK", 22, 74, 50, 14, BS_TYPEMASK, BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, "button", "Cancel", 83, 74, 50, 14, BS_TYPEMASK, BS_PUSHBUTTON, 0},
};

// Each expected dialog ties a template name to its exact style, its size and its control table.
struct ExpectedDialog {
  const char* name;
  const char* caption;
  DWORD style;
  short cx, cy;
  const ExpectedControl* controls;
  size_t control_count;
};

// This is the base style shared by the prompt dialogs. Entries add DS_CENTER or WS_MINIMIZEBOX,
// and the template style must equal the result exactly.
constexpr DWORD PROMPT_STYLE = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;

// Expands to a table pointer and its element count, so the count always follows the array.
#define CONTROLS(table) table, sizeof(table) / sizeof(table[0])
const ExpectedDialog expected_dialogs[] = {
    {"STARTDLG", "Moxel self-extracting archive",
     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | WS_VISIBLE | DS_SETFONT, 347,
     224, CONTROLS(start_controls)},
    {"LICENSEDLG", "License", PROMPT_STYLE | WS_MINIMIZEBOX | DS_CENTER, 347, 224,
     CONTROLS(license_controls)},
    {"GETPASSWORD1", "Enter password", PROMPT_STYLE | DS_CENTER, 183, 67,
     CONTROLS(password_controls)},
    {"ASKNEXTVOL", "Next volume is required", PROMPT_STYLE, 194, 139, CONTROLS(volume_controls)},
    {"REPLACEFILEDLG", "Confirm file replace", PROMPT_STYLE, 168, 145, CONTROLS(replace_controls)},
    {"RENAMEDLG", "Rename", PROMPT_STYLE, 158, 93, CONTROLS(rename_controls)},
};
#undef CONTROLS

// Parses an extended dialog template by hand: the fixed header, then the menu, class, caption and
// font fields, then each item in turn. It compares each part with want_dialog.
void check_dialog(HMODULE module, const ExpectedDialog& want_dialog) {
  const char* dialog_name = want_dialog.name;
  DWORD size = 0;
  const BYTE* data = resource_data(module, dialog_name, RT_DIALOG, &size);
  checks++;
  if (data == nullptr) {
    fail("dialog %s exists", dialog_name);
    return;
  }
  const WORD* p = reinterpret_cast<const WORD*>(data);
  checks++;
  // An extended template starts with version 1 and signature 0xFFFF. Its fixed header is 26 bytes:
  // version, signature, help id, extended style, style, item count, x, y, cx and cy.
  if (size < 26 || p[0] != 1 || p[1] != 0xFFFF) {
    fail("%s is a DIALOGEX template", dialog_name);
    return;
  }
  const BYTE* b = data;
  // The header fields are read at these offsets: style at 12, item count at 16, and x, y, cx, cy
  // at 18 through 24.
  DWORD style = *reinterpret_cast<const DWORD*>(b + 12);
  WORD count = *reinterpret_cast<const WORD*>(b + 16);
  short x = *reinterpret_cast<const short*>(b + 18), y = *reinterpret_cast<const short*>(b + 20);
  short cx = *reinterpret_cast<const short*>(b + 22), cy = *reinterpret_cast<const short*>(b + 24);
  checks++;
  // Styles must be exactly equal, so an extra bit fails as surely as a missing one.
  if (style != want_dialog.style)
    fail("%s style is 0x%08lx, expected 0x%08lx", dialog_name, style, want_dialog.style);
  checks++;
  if (x != 0 || y != 0 || cx != want_dialog.cx || cy != want_dialog.cy)
    fail("%s is at %d,%d size %dx%d, expected 0,0 size %dx%d", dialog_name, x, y, cx, cy,
         want_dialog.cx, want_dialog.cy);

  char name[256];
  int ordinal;
  p = reinterpret_cast<const WORD*>(b + 26);
  // An empty menu field and an empty class field are each a single zero word. Either an ordinal or
  // a name fails these checks.
  p = read_name(p, name, sizeof(name), &ordinal);  // menu
  checks++;
  if (ordinal != -1 || name[0] != 0) fail("%s has a menu", dialog_name);
  p = read_name(p, name, sizeof(name), &ordinal);  // window class
  checks++;
  if (ordinal != -1 || name[0] != 0) fail("%s does not use the standard dialog class", dialog_name);
  p = read_name(p, name, sizeof(name), &ordinal);  // caption
  checks++;
  if (strcmp(name, want_dialog.caption) != 0)
    fail("%s caption is \"%s\", expected \"%s\"", dialog_name, name, want_dialog.caption);
  // With DS_SETFONT, the font fields follow the caption: point size, weight, then a word holding
  // the italic and charset bytes, then the typeface name.
  WORD point_size = p[0];
  p += 3;  // point size, weight, italic + charset
  p = read_name(p, name, sizeof(name), &ordinal);
  checks++;
  if (point_size != 8 || strcmp(name, "MS Sans Serif") != 0)
    fail("%s font is %u \"%s\", expected 8 \"MS Sans Serif\"", dialog_name, point_size, name);

  const size_t expected_count = want_dialog.control_count;
  checks++;
  // When the counts differ, the controls are not compared, since pairing by index would flag every
  // control after the difference.
  if (count != expected_count) {
    fail("%s has %u controls, expected %u", dialog_name, count,
         static_cast<unsigned>(expected_count));
    return;
  }
  for (size_t i = 0; i < expected_count; i++) {
    const ExpectedControl& want = want_dialog.controls[i];
    p = align_dword(p, b);
    // 24 bytes is the fixed part of an extended item: help id, extended style, style, x, y, cx, cy
    // and a 32-bit id.
    if (reinterpret_cast<const BYTE*>(p) + 24 > b + size) {
      fail("%s template ends inside control %u", dialog_name, static_cast<unsigned>(i + 1));
      return;
    }
    const BYTE* item = reinterpret_cast<const BYTE*>(p);
    DWORD item_style = *reinterpret_cast<const DWORD*>(item + 8);
    short ix = *reinterpret_cast<const short*>(item + 12);
    short iy = *reinterpret_cast<const short*>(item + 14);
    short icx = *reinterpret_cast<const short*>(item + 16);
    short icy = *reinterpret_cast<const short*>(item + 18);
    // The low word is sign-extended, so an id stored as 0xFFFF compares equal to -1 in the tables.
    int id = static_cast<short>(*reinterpret_cast<const DWORD*>(item + 20) & 0xFFFF);
    p = reinterpret_cast<const WORD*>(item + 24);
    char class_name[64], text[256];
    p = read_name(p, class_name, sizeof(class_name), &ordinal);
    p = read_name(p, text, sizeof(text), &ordinal);
    // This word gives the byte length of the creation data that follows. Skipping that data leaves
    // p at the end of the item, and the next item is aligned at the top of the loop.
    WORD extra = *p++;
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);

    // Counts one check per control, although a control may print several failures.
    checks++;
    unsigned n = static_cast<unsigned>(i + 1);
    if (id != want.id) fail("%s control %u has id %d, expected %d", dialog_name, n, id, want.id);
    if (lstrcmpiA(class_name, want.class_name) != 0)
      fail("%s control %u is of class \"%s\", expected \"%s\"", dialog_name, n, class_name,
           want.class_name);
    if (strcmp(text, want.text) != 0)
      fail("%s control %u has text \"%s\", expected \"%s\"", dialog_name, n, text, want.text);
    if (ix != want.x || iy != want.y || icx != want.cx || icy != want.cy)
      fail("%s control %u is at %d,%d size %dx%d, expected %d,%d size %dx%d", dialog_name, n, ix,
           iy, icx, icy, want.x, want.y, want.cx, want.cy);
    // Every control must have WS_CHILD and WS_VISIBLE. The type is compared under type_mask and
    // every flag must be set; with mask 0, as for edits, only the flags are tested.
    if ((item_style & (WS_CHILD | WS_VISIBLE)) != (WS_CHILD | WS_VISIBLE) ||
        (item_style & want.type_mask) != want.type || (item_style & want.flags) != want.flags)
      fail("%s control %u has style 0x%08lx", dialog_name, n, item_style);
  }
}

INT_PTR CALLBACK empty_dialog_proc(HWND, UINT message, WPARAM, LPARAM) {
  // Returns TRUE for WM_INITDIALOG so the default focus is set, and FALSE for every other message
  // so default handling applies.
  return message == WM_INITDIALOG;
}

// The dialog manager must be able to build each dialog with every control: a misspelt window
// class only shows here.
void check_dialog_creation(HMODULE module, const ExpectedDialog& want_dialog) {
  // Builds the dialog modelessly with no owner, so creation fails if any control class is not
  // registered.
  HWND dialog = CreateDialogParamA(module, want_dialog.name, nullptr, empty_dialog_proc, 0);
  checks++;
  if (dialog == nullptr) {
    fail("%s can be created (error %lu)", want_dialog.name, GetLastError());
    return;
  }
  for (size_t i = 0; i < want_dialog.control_count; i++) {
    const ExpectedControl& want = want_dialog.controls[i];
    // Controls with id -1 cannot be found by id, so only numbered controls are looked up.
    if (want.id == -1) continue;
    char class_name[64] = "";
    HWND control = GetDlgItem(dialog, want.id);
    if (control != nullptr) GetClassNameA(control, class_name, sizeof(class_name));
    checks++;
    if (control == nullptr || lstrcmpiA(class_name, want.class_name) != 0)
      fail("created %s lacks control %d of class %s", want_dialog.name, want.id, want.class_name);
  }
  DestroyWindow(dialog);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: resource_probe PROGRAM.exe\n", stderr);
    return 2;
  }
  // Loaded as a data file, the module gives access to its resources without its code being run or
  // its imports resolved.
  HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    printf("FAIL: cannot load %s as a resource library (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  check_strings(module);
  check_icon(module);
  check_bitmap(module);
  check_manifest(module);
  // Registers the common control classes, including msctls_progress32, which check_dialog_creation
  // needs to build STARTDLG.
  InitCommonControls();
  // Each dialog is checked first as a template and then by creating it.
  for (const ExpectedDialog& dialog : expected_dialogs) {
    check_dialog(module, dialog);
    check_dialog_creation(module, dialog);
  }
  FreeLibrary(module);
  printf("resource_probe: %d checks, %d failed\n", checks, failures);
  // The exit code is 0 only when no check failed, 1 otherwise, and 2 for a usage error.
  return failures == 0 ? 0 : 1;
}
