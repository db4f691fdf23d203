/*
 * Table-driven checks of TextBetween(source, start, end, from, ignoreCase). Each case gives the
 * expected text after the first start marker found at or after `from`, up to the next end marker,
 * and an empty result when either marker is missing. The cases also cover JSON escapes kept raw,
 * adjacent markers, case folding only when asked for, a marker that must not match inside a UTF-8
 * character, and CJK values.
 */
#include <gtest/gtest.h>

#include "service/service_requests.h"

namespace orvane {
namespace {

// `from` defaults to 0 and `ignoreCase` to false, so a case names them only when it tests them;
// `want` is the exact expected return, and "" also means no match.
struct Case {
  const char* name;
  std::string source, start, end;
  int from = 0;
  bool ignoreCase = false;
  std::string want;
};

TEST(TextBetween, Cases) {
  // One case a line reads better than the formatter's columns.
  // clang-format off
  const Case cases[] = {
      {.name = "empty source", .source = "", .start = "a", .end = "b", .want = ""},
      {.name = "start missing", .source = "x=1;", .start = "y=", .end = ";", .want = ""},
      {.name = "end missing", .source = "x=1", .start = "x=", .end = ";", .want = ""},
      {.name = "plain", .source = "x=1;y=2;", .start = "y=", .end = ";", .want = "2"},
      {.name = "first occurrence only", .source = "\"t\":\"A\",\"n\" \"t\":\"B\",\"n\"",
       .start = "\"t\":\"", .end = "\",\"n", .want = "A"},
      {.name = "value cut at end marker", .source = "\"title\":\"a\",\"sid b\",\"sid\"",
       .start = "\"title\":\"", .end = "\",\"sid", .want = "a"},
      {.name = "escapes kept", .source = "\"url\":\"https:\\/\\/h\\/a\",\"file_ext\"",
       .start = "\"url\":\"", .end = "\",\"file_ext", .want = "https:\\/\\/h\\/a"},
      {.name = "adjacent markers", .source = "ab", .start = "a", .end = "b", .want = ""},
      {.name = "end searched after value start", .source = "a;b=1;", .start = "b=", .end = ";",
       .want = "1"},
      {.name = "quote placeholder", .source = "k=\"v\"", .start = "k=#引号", .end = "#引号",
       .want = "v"},
      {.name = "from position", .source = "a=1;a=2;", .start = "a=", .end = ";", .from = 3,
       .want = "2"},
      {.name = "ignore case", .source = "NAME=x;", .start = "name=", .end = ";",
       .ignoreCase = true, .want = "x"},
      {.name = "case-sensitive by default", .source = "NAME=x;", .start = "name=", .end = ";",
       .want = ""},
      // "中" is E4 B8 AD; a marker made of its last two bytes must not match inside it.
      {.name = "no match inside a character", .source = "\xE4\xB8\xAD=1;",
       .start = "\xB8\xAD=", .end = ";", .want = ""},
      {.name = "CJK value", .source = "\"name\":\"豆瓣精选\",\"cover\"", .start = "\"name\":\"",
       .end = "\",\"cover", .want = "豆瓣精选"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The case name is streamed on failure, since the values alone, such as raw UTF-8 bytes, do
    // not say which row broke.
    EXPECT_EQ(TextBetween(c.source, c.start, c.end, c.from, c.ignoreCase), c.want) << c.name;
  }
}

}  // namespace
}  // namespace orvane
