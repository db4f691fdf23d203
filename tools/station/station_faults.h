#pragma once
// Bodies and socket tricks for the station's misbehaviours.

#include <string>
#include <string_view>

namespace orvane::station {

std::string RandomBytes(std::size_t count);
// The JPEG cut in the middle of its scan data (after the start-of-scan
// marker), so a decoder runs out of data while decoding pixels.
std::string CutJpegMidScan(std::string_view jpeg);
// The JPEG with its frame header patched to claim width x height.
std::string JpegClaimingSize(std::string_view jpeg, int width, int height);
// A PNG whose IHDR (with a valid CRC) claims width x height, followed by a
// little image data and IEND.
std::string PngClaimingSize(int width, int height);
// A grey progressive JPEG of side x side pixels made of `scans` DC scans of
// one entropy byte each (11 bytes a scan): every scan is a full pass over the
// picture for a decoder that reads them all.
std::string ScanBombJpeg(int side, int scans);
// A real baseline JPEG of side x side grey pixels with a lighter square in
// its top-left quarter (about side * side / 256 bytes).
std::string LargeJpeg(int side);
// A real 8-bit RGBA PNG of side x side transparent-black pixels, deflated at
// the best ratio (8192: about 260 KB for 256 MB of pixels).
std::string PngBomb(int side);
// An SVG whose only content is <image xlink:href="href">.
std::string SvgReferencing(std::string_view href);
// Resets (TCP RST) the accepted connection from remotePort on localPort:
// finds its socket, sets SO_LINGER to 0 and closes it.
bool ResetConnection(int localPort, int remotePort);

}  // namespace orvane::station
