/*
 * Cuts out the text between a start marker and an optional end marker, using 1-based positions.
 * Callers may widen or narrow the cut by extra characters on either side, and can get back where
 * the end was found. Every failure yields an empty string.
 */
#include "http/extract_between.h"

#include <algorithm>

#include "platform/formats/text.h"

namespace orvane {

std::string ExtractBetween(std::string_view text, std::string_view startMarker,
                           std::optional<std::string_view> endMarker, std::int32_t startPosition,
                           bool ignoreCase, std::int32_t* endPosition, std::int32_t extraBefore,
                           std::int32_t extraAfter) {
  // Any start position below 1 searches from the first character.
  const std::size_t from = startPosition < 1 ? 1 : static_cast<std::size_t>(startPosition);
  const bool bounded = endMarker && !endMarker->empty();
  const MarkerSpan span =
      FindMarkers(text, startMarker, bounded ? *endMarker : std::string_view(), from, ignoreCase);
  // FindMarkers reports 0 when the start marker is absent; the result is then empty and
  // endPosition is left unwritten.
  if (span.start == 0) return {};
  const std::int64_t q = static_cast<std::int64_t>(span.valueStart);
  std::int64_t end = 0;
  if (bounded) {
    const std::size_t e = span.end;
    // A missing end marker reports -1 to the caller and yields an empty string.
    if (endPosition) *endPosition = e == 0 ? -1 : static_cast<std::int32_t>(e);
    if (e == 0) return {};
    end = static_cast<std::int64_t>(e);
  } else {
    // Without an end marker the cut runs to the end of the text; this end lies past the text, and
    // the clamp below pulls it back.
    end = static_cast<std::int64_t>(text.size() + startMarker.size());
    if (endPosition) *endPosition = static_cast<std::int32_t>(end);
  }
  // 1-based, the last one exclusive; out-of-range extras are cut at the text.
  const std::int64_t limit = static_cast<std::int64_t>(text.size()) + 1;
  // Example: in a 6-character text, valueStart 3 and end 5 cut characters 3 and 4; extraBefore 1
  // and extraAfter 1 widen the cut to characters 2 through 5.
  const std::int64_t first = std::clamp<std::int64_t>(q - extraBefore, 1, limit);
  const std::int64_t last = std::clamp<std::int64_t>(end + extraAfter, 1, limit);
  if (last <= first) return {};
  return std::string(
      text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first)));
}

}  // namespace orvane
