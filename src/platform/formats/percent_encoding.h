#pragma once
// Values in a URL's query. A value the service sent back (a song's sid, a
// channel id taken from an album page) goes into the next request's URL; a
// '&', '#', '=' or blank in it must stay part of the value and never start a
// parameter of its own, cut the query or break the request.

#include <string>
#include <string_view>

namespace orvane {

// `value` with every byte except the unreserved characters of RFC 3986
// (A-Z a-z 0-9 - . _ ~) written as %XX (upper-case hex). Digits, letters and
// '-' pass unchanged, so "1001" and "-10" read the same either way.
std::string PercentEncoded(std::string_view value);

}  // namespace orvane
