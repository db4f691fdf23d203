#pragma once
// Byte-string helpers for the program's texts: UTF-8 in std::string, positions
// 1-based, 0 for "not found". A match may begin only at the start of a UTF-8
// character, never at a continuation byte (0x80..0xBF), so a marker is never
// found inside a multi-byte character.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// ASCII letters to lower case; every other byte (UTF-8 and GBK bytes
// included) as it is.
constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLowerCopy(std::string_view s);
// Equal, or `s` begins with `prefix`, with ASCII letters compared without case.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// True when byte `index0` (0-based) of `s` starts a character.
bool IsCharStart(std::string_view s, std::size_t index0);

// First occurrence of `marker` at or after 1-based `from` (values below 1 mean
// the start). ASCII letters compare case-insensitively when `ignoreCase`.
// Returns the 1-based position, or 0. An empty marker is never found.
std::size_t FindText(std::string_view source, std::string_view marker, std::size_t from = 1,
                     bool ignoreCase = false);

// The first `start` marker at or after 1-based `from` and the first `end`
// marker after it, as 1-based positions: of the start marker, of the first
// byte after it (where the value between the two begins) and of the end
// marker. A marker that is not found reads 0, and so does an empty one; an end
// marker is looked for only when the start marker was found.
struct MarkerSpan {
  std::size_t start = 0;
  std::size_t valueStart = 0;
  std::size_t end = 0;
};
MarkerSpan FindMarkers(std::string_view source, std::string_view start, std::string_view end,
                       std::size_t from = 1, bool ignoreCase = false);

// Last occurrence of `marker`; 1-based position or 0.
std::size_t FindLastText(std::string_view source, std::string_view marker);

inline bool ContainsText(std::string_view source, std::string_view marker) {
  return FindText(source, marker) != 0;
}

// Every occurrence of `from` replaced by `to` (case-sensitive, left to right).
std::string ReplaceAll(std::string_view source, std::string_view from, std::string_view to);

// Undoes the JSON escape of a slash ("\/" -> "/") and nothing else, so that
// "https:\/\/host\/a" becomes "https://host/a".
std::string UndoJsonSlashes(std::string_view text);

// Undoes the JSON escapes the service writes inside its values: the
// two-character escapes \/ \" \\ \b \f \n \r \t, and \uXXXX (a surrogate pair
// makes one character, a lone surrogate becomes U+FFFD). An escape that is
// not one of these (\x, \u12, a backslash at the very end) stays as it is.
std::string UndoJsonEscapes(std::string_view text);

// Longest text, in bytes, that a label, the window title, the overlay or the
// clipboard is given; a longer one is cut before it and ends in "…".
inline constexpr std::size_t kShownTextMaxBytes = 1024;

// A value taken raw from the service, as the user is to read it: its JSON
// escapes undone, line breaks and tabs shown as one blank each, other control
// characters dropped (the C1 controls U+0080-U+009F and the direction
// controls U+202A-U+202E, U+2066-U+2069 too, raw or as \u escapes), and cut
// to kShownTextMaxBytes on a character boundary. The reading stops as soon as
// the bound is passed, however long `raw` is.
std::string ShownText(std::string_view raw);

// GBK <-> UTF-8 through iconv. Bytes that do not convert are replaced by '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Any iconv charset name to UTF-8 ("GB18030", "ISO-8859-1", ...); returns false
// when iconv does not know the charset.
bool ConvertToUtf8(std::string_view bytes, const char* charset, std::string& out);

// Replaces bytes that are not valid UTF-8 by U+FFFD, so every text the program
// holds is valid UTF-8 whatever the network sent.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace orvane
