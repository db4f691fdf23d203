// The service's raw values as the user reads them: JSON escapes undone,
// control characters kept off a one-line label, long texts cut whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/formats/text.h"

namespace orvane {
namespace {

struct EscapeCase {
  const char* what;
  const char* raw;    // as cut out of a response
  const char* shown;  // what a label shows
};

const EscapeCase kEscapeCases[] = {
    {"slash", R"(AC\/DC Tribute)", "AC/DC Tribute"},
    {"quotes", R"(Say \"Hi\")", "Say \"Hi\""},
    {"backslash, not the start of another escape", R"(a\\/b \\\" c)", R"(a\/b \" c)"},
    {"line break, return and tab are blanks", R"(one\r\ntwo\tthree)", "one  two three"},
    {"backspace and form feed are dropped", R"(a\bb\fc)", "abc"},
    {"\\u of a BMP character", R"(\u6674\u7A7a \u0041)", "晴空 A"},
    {"\\u surrogate pair", R"(note \ud83c\udfb5!)", "note \xF0\x9F\x8E\xB5!"},
    {"\\u control character dropped", R"(a\u0000b\u001fc\u007f)", "abc"},
    {"lone high surrogate", R"(x\ud83cy)", "x\xEF\xBF\xBDy"},
    {"high surrogate before a non-surrogate", R"(\ud83c\u0067)", "\xEF\xBF\xBDg"},
    {"lone low surrogate", R"(\udfb5)", "\xEF\xBF\xBD"},
    {"\\u with too few hex digits stays", R"(\u12 and \uZZZZ)", R"(\u12 and \uZZZZ)"},
    {"\\u cut off by the end stays", R"(end\u00)", R"(end\u00)"},
    {"unknown escape stays", R"(C:\x)", R"(C:\x)"},
    {"trailing backslash stays", "tail\\", "tail\\"},
    {"raw control bytes are treated alike", "a\tb\nc\x01z", "a b cz"},
    {"plain text and UTF-8 untouched", "夜明けのうた - 青山ミナ", "夜明けのうた - 青山ミナ"},
    {"empty", "", ""},
};

TEST(ShownText, UndoesEachEscapeTheServiceWrites) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShownText(c.raw), c.shown);
  }
}

TEST(UndoJsonEscapes, KeepsControlCharactersAndLength) {
  // The plain unescape is for texts that are not shown on one line.
  EXPECT_EQ(UndoJsonEscapes(R"(a\r\nb\tc\u0000d\/e)"), std::string("a\r\nb\tc\0d/e", 10));
  EXPECT_EQ(UndoJsonEscapes(std::string(5000, 'x')).size(), 5000u);
}

std::string EscapedSlashes(int letters, int slashes) {
  std::string raw(static_cast<std::size_t>(letters), 'a');
  for (int i = 0; i < slashes; ++i) raw += "\\/";
  return raw;
}

TEST(ShownText, CutsLongTextsOnACharacterBoundary) {
  const std::string ellipsis = "…";
  struct Case {
    const char* what;
    std::string raw;
    std::string shown;
  };
  std::string cjk;  // 3-byte characters: 1021 / 3 = 340 whole ones fit before the ellipsis
  for (int i = 0; i < 2000; ++i) cjk += "晴";
  std::string cjkShown;
  for (int i = 0; i < 340; ++i) cjkShown += "晴";
  const Case cases[] = {
      {"exactly the bound stays whole", std::string(kShownTextMaxBytes, 'a'),
       std::string(kShownTextMaxBytes, 'a')},
      {"one byte over is cut", std::string(kShownTextMaxBytes + 1, 'a'),
       std::string(kShownTextMaxBytes - ellipsis.size(), 'a') + ellipsis},
      {"never inside a character", cjk, cjkShown + ellipsis},
      {"escapes count as what they show: 1400 raw bytes, 1000 shown", EscapedSlashes(600, 400),
       std::string(600, 'a') + std::string(400, '/')},
      {"a 7 MB title", std::string(7u << 20, 'T'),
       std::string(kShownTextMaxBytes - ellipsis.size(), 'T') + ellipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = ShownText(c.raw);
    EXPECT_LE(shown.size(), kShownTextMaxBytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(SanitizeUtf8(shown), shown);
  }
}

// A title from the service must not turn the window title, a label or the
// desktop's media panel around: "\u202Egnp.exe" would read as "exe.png".
TEST(ShownText, DropsDirectionAndC1Controls) {
  const EscapeCase cases[] = {
      {"right-to-left override, raw", "\xE2\x80\xAE" "gnp.exe", "gnp.exe"},
      {"right-to-left override, escaped", R"(\u202egnp.exe)", "gnp.exe"},
      {"every embedding and override", "a\xE2\x80\xAA" "b\xE2\x80\xAB" "c\xE2\x80\xAC" "d\xE2\x80\xAD" "e", "abcde"},
      {"every isolate", "a\xE2\x81\xA6" "b\xE2\x81\xA7" "c\xE2\x81\xA8" "d\xE2\x81\xA9" "e", "abcde"},
      {"isolates escaped", R"(x\u2066y\u2069z)", "xyz"},
      {"C1 control, raw (CSI)", "a\xC2\x9B" "31mb", "a31mb"},
      {"C1 bounds, raw", "\xC2\x80" "x\xC2\x9F" "y", "xy"},
      {"C1 control, escaped", R"(a\u0085b\u009bc)", "abc"},
      // Neighbours of the dropped ranges stay: they are ordinary text.
      {"no-break space and the letters after C1", "a\xC2\xA0" "b\xC2\xA9", "a\xC2\xA0" "b\xC2\xA9"},
      {"dashes and quotes of the same block", "\xE2\x80\x94\xE2\x80\x9C\xE2\x80\xA9\xE2\x80\xAF", "\xE2\x80\x94\xE2\x80\x9C\xE2\x80\xA9\xE2\x80\xAF"},
      {"word joiner and invisible operators", "\xE2\x81\xA0\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x81\xA0\xE2\x81\xA5\xE2\x81\xAA"},
      {"Arabic text keeps its own direction", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShownText(c.raw), c.shown);
  }
  // A long run of them does not count against the bound: the text after it shows.
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += "\xE2\x80\xAE";
  EXPECT_EQ(ShownText(flood + "title"), "title");
}

}  // namespace
}  // namespace orvane
