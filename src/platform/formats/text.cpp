/*
 * Implements the byte-string helpers: 1-based searches that match only where a UTF-8 character
 * starts, replacement, JSON unescaping, cleanup for display, charset conversion and UTF-8 repair.
 * FindText is the core search, and FindMarkers, ReplaceAll and through it UndoJsonSlashes build on
 * it. Unescape, with DecodeEscape, AppendUtf8 and the hidden-control checks, serves two callers.
 * UndoJsonEscapes uses it with a bound it never reaches and nothing dropped; ShownText uses it
 * bounded and with controls dropped, then cuts the result with an ellipsis. Iconv wraps the iconv
 * conversion for GbkToUtf8, Utf8ToGbk and ConvertToUtf8, and the last of these runs SanitizeUtf8
 * over its result.
 */
#include "platform/formats/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace orvane {
namespace {

// The bounds test comes first, so a marker that would run past the end never matches. Case folding
// covers ASCII letters only, so every other byte must match exactly.
bool MatchesAt(std::string_view s, std::size_t i, std::string_view m, bool ignoreCase) {
  if (i + m.size() > s.size()) return false;
  if (!ignoreCase) return s.compare(i, m.size(), m) == 0;
  for (std::size_t k = 0; k < m.size(); ++k)
    if (AsciiLower(s[i + k]) != AsciiLower(m[k])) return false;
  return true;
}

// Returns false only when iconv_open rejects the pair of charset names. Bad bytes inside the text
// never fail the call; each one becomes a '?' in the output.
bool Iconv(std::string_view in, const char* to, const char* from, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  // Only a first guess for the size (half again plus four); out grows past it as needed.
  out.reserve(in.size() * 3 / 2 + 4);
  // iconv takes a non-const char**, so the input is copied into a writable string.
  std::string src(in);
  char* inp = src.data();
  std::size_t inLeft = src.size();
  char buf[4096];
  while (inLeft > 0) {
    char* outp = buf;
    std::size_t outLeft = sizeof buf;
    // Each call fills at most the 4096 bytes of buf. What it produced is appended before the
    // result is checked, so output written before an error is kept.
    std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf, static_cast<std::size_t>(outp - buf));
    if (r == static_cast<std::size_t>(-1)) {
      // E2BIG only means buf is full: the loop runs again with an empty buffer, from the input
      // position iconv left.
      if (errno == E2BIG) continue;
      // An invalid or incomplete sequence: one '?' for the byte, then go on.
      out.push_back('?');
      ++inp;
      --inLeft;
    }
  }
  char* outp = buf;
  std::size_t outLeft = sizeof buf;
  // A call with null input writes any closing shift sequence of a stateful target charset. It is
  // appended before the descriptor is closed.
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  out.append(buf, static_cast<std::size_t>(outp - buf));
  iconv_close(cd);
  return true;
}

// Chooses one to four bytes by range. Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|(0xE9&0x3F) = 0xA9. Callers here pass at most 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The four hex digits of a \u escape at `at`, or -1.
long Hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    // Example: "00e9" builds 0, 0, 14, 233 = 0xE9. Four digits keep v at most 0xFFFF.
    v = v * 16 + d;
  }
  return v;
}

constexpr char32_t kReplacement = 0xFFFD;

// The escape that starts with the backslash at s[i]: its character and its
// length in bytes; length 0 when it is no escape the service writes.
std::size_t DecodeEscape(std::string_view s, std::size_t i, char32_t& cp) {
  if (i + 1 >= s.size()) return 0;  // a backslash at the very end
  // The two-character escapes and what each stands for.
  constexpr std::string_view kNames = "/\"\\bfnrt";
  constexpr std::string_view kMeanings = "/\"\\\b\f\n\r\t";
  // The two tables line up by index: 'n' sits at index 5 of kNames, and index 5 of kMeanings is a
  // newline.
  const std::size_t simple = kNames.find(s[i + 1]);
  if (simple != std::string_view::npos) {
    cp = static_cast<unsigned char>(kMeanings[simple]);
    return 2;
  }
  if (s[i + 1] != 'u') return 0;
  const long unit = Hex4(s, i + 2);
  if (unit < 0) return 0;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A high surrogate counts only with a low one right after it.
    if (i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u') {
      const long low = Hex4(s, i + 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
             (static_cast<char32_t>(low) - 0xDC00);
        return 12;
      }
    }
    cp = kReplacement;
    return 6;
  }
  // A low surrogate with no high one before it also becomes U+FFFD. Every other unit is taken as
  // it is, 0 included.
  cp = (unit >= 0xDC00 && unit <= 0xDFFF) ? kReplacement : static_cast<char32_t>(unit);
  return 6;
}

// Characters a shown text never carries although they are not ASCII
// controls: the C1 controls, and the direction embeddings, overrides and
// isolates, which would turn the rest of a label or a title around
// ("\u202Egnp.exe" reads as "exe.png").
bool IsHiddenControl(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the UTF-8 form of such a character at s[i]; 0 for any other.
std::size_t HiddenControlAt(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
  };
  const unsigned c = at(i);
  // The UTF-8 forms checked here are C2 80..C2 9F for U+0080..009F, E2 80 AA..AE for U+202A..202E
  // and E2 81 A6..A9 for U+2066..2069. at() reads 0 past the end, so a cut-off sequence never
  // matches.
  if (c == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) return 2;
  if (c != 0xE2) return 0;
  if (at(i + 1) == 0x80 && at(i + 2) >= 0xAA && at(i + 2) <= 0xAE) return 3;
  if (at(i + 1) == 0x81 && at(i + 2) >= 0xA6 && at(i + 2) <= 0xA9) return 3;
  return 0;
}

// Undoes the escapes of `s`, stopping once `out` holds more than `limit`
// bytes. With `forDisplay`, line breaks and tabs become blanks and other
// control characters go, the C1 and direction controls with them.
void Unescape(std::string_view s, std::size_t limit, bool forDisplay, std::string& out) {
  // Decoded escapes and single control bytes go through put; plain runs are appended directly and
  // bypass it.
  auto put = [&](char32_t cp) {
    if (forDisplay && cp < 0x20) {
      if (cp == '\n' || cp == '\r' || cp == '\t') out.push_back(' ');
      return;
    }
    if (forDisplay && (cp == 0x7F || IsHiddenControl(cp))) return;
    AppendUtf8(out, cp);
  };
  std::size_t i = 0;
  // The bound is checked before each step, so out can end above limit by at most one step's
  // output: one byte from a plain run, a control or a kept backslash, or up to four from an
  // escape. A size above limit is how callers see that the text was cut.
  while (i < s.size() && out.size() <= limit) {
    const std::size_t slash = s.find('\\', i);
    const std::size_t plainEnd = slash == std::string_view::npos ? s.size() : slash;
    // Plain bytes go over as they are (they are UTF-8 already), a bounded slice at a time.
    while (i < plainEnd && out.size() <= limit) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      // With forDisplay, each control byte is handled on its own through put, so CR, LF and tab
      // become a blank and the others are dropped.
      if (forDisplay && (c < 0x20 || c == 0x7F)) {
        put(c);
        ++i;
        continue;
      }
      // A hidden control is skipped as its whole two- or three-byte sequence, never split.
      if (const std::size_t hidden = forDisplay ? HiddenControlAt(s, i) : 0; hidden > 0) {
        i += hidden;
        continue;
      }
      std::size_t run = i;
      // Example: with limit 1024 and 1020 bytes in out, room is 5; at most five bytes are copied,
      // out reaches 1025 and the loops stop.
      const std::size_t room = limit + 1 - out.size();
      const std::size_t stop = plainEnd - i > room ? i + room : plainEnd;
      while (run < stop) {
        const unsigned char r = static_cast<unsigned char>(s[run]);
        // The run ends at the next byte that needs handling on its own; the next pass of the inner
        // loop takes that byte.
        if (forDisplay && (r < 0x20 || r == 0x7F || HiddenControlAt(s, run) > 0)) break;
        ++run;
      }
      out.append(s.substr(i, run - i));
      i = run;
    }
    // i < plainEnd means the bound stopped the copy in the middle of a run. Only when the run is
    // done is s[i] the backslash.
    if (i >= s.size() || out.size() > limit || i < plainEnd) break;
    char32_t cp = 0;
    const std::size_t length = DecodeEscape(s, i, cp);
    if (length == 0) {
      out.push_back('\\');  // not an escape: the backslash stays
      ++i;
      continue;
    }
    put(cp);
    i += length;
  }
}

}  // namespace

std::string AsciiLowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Equal lengths plus a case-blind prefix test amount to case-blind equality.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(s[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

// Example: in "a<b>c</b>", "<b>" gives start 2 and valueStart 5, and "</b>" gives end 6; the value
// is end - valueStart = 1 byte long.
MarkerSpan FindMarkers(std::string_view source, std::string_view start, std::string_view end,
                       std::size_t from, bool ignoreCase) {
  MarkerSpan span;
  span.start = FindText(source, start, from, ignoreCase);
  // With no start marker all three positions stay 0 and the end marker is not searched for.
  if (span.start == 0) return span;
  span.valueStart = span.start + start.size();
  span.end = FindText(source, end, span.valueStart, ignoreCase);
  return span;
}

// Only the continuation bytes 0x80..0xBF are rejected, so a stray lead byte or an invalid byte
// still counts as a start. The end position itself counts as a start; an index past it does not.
bool IsCharStart(std::string_view s, std::size_t index0) {
  if (index0 >= s.size()) return index0 == s.size();
  unsigned char c = static_cast<unsigned char>(s[index0]);
  return c < 0x80 || c > 0xBF;
}

std::size_t FindText(std::string_view source, std::string_view marker, std::size_t from,
                     bool ignoreCase) {
  if (marker.empty() || source.size() < marker.size()) return 0;
  // from values 0 and 1 both mean index 0.
  std::size_t start = from < 1 ? 0 : from - 1;
  for (std::size_t i = start; i + marker.size() <= source.size(); ++i) {
    if (!IsCharStart(source, i)) continue;
    if (MatchesAt(source, i, marker, ignoreCase)) return i + 1;
  }
  return 0;
}

std::size_t FindLastText(std::string_view source, std::string_view marker) {
  if (marker.empty() || source.size() < marker.size()) return 0;
  // The first i is the last index where the marker still fits, and the test i-- > 0 stops after
  // index 0 without wrapping. This search always compares case-sensitively.
  for (std::size_t i = source.size() - marker.size() + 1; i-- > 0;) {
    if (!IsCharStart(source, i)) continue;
    if (source.compare(i, marker.size(), marker) == 0) return i + 1;
  }
  return 0;
}

// Example: "a.b.c" with "." and "-": matches at 1-based 2 and 4 give "a", "-", "b", "-", then the
// rest "c". The search resumes after each match, so inserted text is never rescanned, and "aaa"
// with "aa" gives one replacement.
std::string ReplaceAll(std::string_view source, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(source);
  std::string out;
  out.reserve(source.size());
  std::size_t i = 0;
  while (i < source.size()) {
    std::size_t p = FindText(source, from, i + 1);
    if (p == 0) break;
    out.append(source.substr(i, p - 1 - i));
    out.append(to);
    i = p - 1 + from.size();
  }
  out.append(source.substr(i < source.size() ? i : source.size()));
  return out;
}

std::string UndoJsonSlashes(std::string_view text) {
  return ReplaceAll(text, "\\/", "/");
}

std::string UndoJsonEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Half the maximum keeps limit + 1 in Unescape from wrapping, and no text can reach this bound.
  Unescape(text, std::numeric_limits<std::size_t>::max() / 2, false, out);
  return out;
}

std::string ShownText(std::string_view raw) {
  std::string out;
  Unescape(raw, kShownTextMaxBytes, true, out);
  // Unescape stops only once the bound is passed, so a size within it means the whole raw value
  // fit.
  if (out.size() <= kShownTextMaxBytes) return out;
  constexpr std::string_view kEllipsis = "…";
  // "…" takes three bytes in UTF-8, so keep starts at 1021. Backing up to a character start drops
  // a character that would be cut, and the result stays within 1024 bytes.
  std::size_t keep = kShownTextMaxBytes - kEllipsis.size();
  while (keep > 0 && !IsCharStart(out, keep)) --keep;
  out.resize(keep);
  out.append(kEllipsis);
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  // An unknown charset gives back the input bytes unchanged, not an empty string.
  if (!Iconv(gbk, "UTF-8", "GB18030", out)) return std::string(gbk);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  if (!Iconv(utf8, "GB18030", "UTF-8", out)) return std::string(utf8);
  return out;
}

bool ConvertToUtf8(std::string_view bytes, const char* charset, std::string& out) {
  if (!Iconv(bytes, "UTF-8", charset, out)) return false;
  // The result of the conversion goes through SanitizeUtf8, so what is returned holds only valid
  // UTF-8.
  out = SanitizeUtf8(out);
  return true;
}

// Each byte that does not begin a complete valid sequence becomes EF BF BD (U+FFFD), and the scan
// resumes at the next byte. Example: a trailing E2 82 gives two replacements, one for each byte.
std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (ok) {
      // Rejects overlong three-byte forms (E0 80 80 decodes to 0) and surrogates (ED A0 80 decodes
      // to 0xD800). Among four-byte forms it rejects overlongs and values above 0x10FFFF (F4 90 80
      // 80 decodes to 0x110000).
      if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
          (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        ok = false;
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

}  // namespace orvane
