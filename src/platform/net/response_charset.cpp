/*
 * Finds the charset parameter of a Content-Type value and converts a response body to UTF-8 by it.
 * Bodies that are UTF-8, declare no charset or fail to convert go through SanitizeUtf8.
 */
#include "platform/net/response_charset.h"

#include "platform/formats/text.h"

namespace orvane {
namespace {

// Only lower-case letters are accepted, because the value is lowered before it is scanned.
bool IsCharsetNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == ':';
}

}  // namespace

std::string CharsetOf(std::string_view contentType) {
  const std::string lower = AsciiLowerCopy(contentType);
  std::size_t at = 0;
  while ((at = lower.find("charset", at)) != std::string::npos) {
    // Only a parameter counts: "charset" right after ';' and blanks.
    std::size_t before = at;
    while (before > 0 && (lower[before - 1] == ' ' || lower[before - 1] == '\t')) --before;
    std::size_t i = at + 7;
    while (i < lower.size() && lower[i] == ' ') ++i;
    // Skips any "charset" that is not a parameter, such as "xcharset=" or one not followed by '='.
    // For text/html; Charset="GBK" the lowered text passes here and yields gbk.
    if (before == 0 || lower[before - 1] != ';' || i >= lower.size() || lower[i] != '=') {
      at += 7;
      continue;
    }
    ++i;
    while (i < lower.size() && lower[i] == ' ') ++i;
    if (i < lower.size() && lower[i] == '"') ++i;
    std::string name;
    while (i < lower.size() && IsCharsetNameChar(lower[i]) && name.size() < 40) name += lower[i++];
    return name;
  }
  return {};
}

std::string DecodeBody(std::string_view body, std::string_view contentType) {
  const std::string charset = CharsetOf(contentType);
  if (charset.empty() || charset == "utf-8" || charset == "utf8") return SanitizeUtf8(body);
  const bool gbFamily = charset == "gbk" || charset == "gb2312" || charset == "gb18030" ||
                        charset == "cp936" || charset == "x-gbk";
  std::string out;
  // Every GB name uses the one GB18030 converter; if conversion fails, the body is sanitised as
  // UTF-8 instead.
  if (ConvertToUtf8(body, gbFamily ? "GB18030" : charset.c_str(), out)) return out;
  return SanitizeUtf8(body);
}

}  // namespace orvane
