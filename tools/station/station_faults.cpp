#include "station/station_faults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <zlib.h>

namespace orvane::station {
namespace {

std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutBigEndian32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  PutBigEndian32(out, Crc32(typed));
}

// Offset of the first byte after the marker FF <code>, or npos.
std::size_t FindMarker(std::string_view jpeg, unsigned char code) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
        static_cast<unsigned char>(jpeg[i + 1]) == code) {
      return i + 2;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string RandomBytes(std::size_t count) {
  std::mt19937 rng(std::random_device{}());
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return bytes;
}

std::string CutJpegMidScan(std::string_view jpeg) {
  std::size_t scan = FindMarker(jpeg, 0xDA);
  if (scan == std::string_view::npos) return std::string(jpeg.substr(0, jpeg.size() / 2));
  return std::string(jpeg.substr(0, scan + (jpeg.size() - scan) / 2));
}

std::string JpegClaimingSize(std::string_view jpeg, int width, int height) {
  std::string out(jpeg);
  for (unsigned char sof : {0xC0, 0xC1, 0xC2}) {
    std::size_t at = FindMarker(out, sof);
    if (at == std::string::npos || at + 7 > out.size()) continue;
    // length(2) precision(1) height(2) width(2)
    out[at + 3] = static_cast<char>(height >> 8);
    out[at + 4] = static_cast<char>(height & 0xFF);
    out[at + 5] = static_cast<char>(width >> 8);
    out[at + 6] = static_cast<char>(width & 0xFF);
    return out;
  }
  return out;
}

std::string PngClaimingSize(int width, int height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBigEndian32(ihdr, static_cast<std::uint32_t>(width));
  PutBigEndian32(ihdr, static_cast<std::uint32_t>(height));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  PutChunk(png, "IHDR", ihdr);
  // A stored (uncompressed) zlib stream of a few zero bytes: the start of row 0.
  PutChunk(png, "IDAT", std::string("\x78\x01\x01\x04\x00\xfb\xff\x00\x00\x00\x00", 11));
  PutChunk(png, "IEND", "");
  return png;
}

namespace {

// Writes entropy-coded JPEG data: bits from the most significant, a 0x00
// stuffed after every 0xFF, the last byte padded with ones.
class JpegBits {
 public:
  void Put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<unsigned char>((byte_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) Emit();
    }
  }
  std::string Finish() {
    if (filled_ > 0) {
      while (filled_ < 8) byte_ = static_cast<unsigned char>((byte_ << 1) | 1), ++filled_;
      Emit();
    }
    return std::move(out_);
  }

 private:
  void Emit() {
    out_ += static_cast<char>(byte_);
    if (byte_ == 0xFF) out_ += '\0';
    byte_ = 0;
    filled_ = 0;
  }
  std::string out_;
  unsigned char byte_ = 0;
  int filled_ = 0;
};

void PutMarker(std::string& out, unsigned char marker, std::string_view body) {
  out += '\xFF';
  out += static_cast<char>(marker);
  const std::size_t length = body.size() + 2;
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xFF);
  out += body;
}

std::string Big16(int v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// SOI, a table of ones, and a one-component frame of the given type.
std::string JpegHead(unsigned char frameMarker, int side) {
  std::string jpeg("\xFF\xD8", 2);
  PutMarker(jpeg, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  PutMarker(jpeg, frameMarker,
            std::string("\x08", 1) + Big16(side) + Big16(side) + std::string("\x01\x01\x11\x00", 4));
  return jpeg;
}

}  // namespace

std::string ScanBombJpeg(int side, int scans) {
  std::string jpeg = JpegHead(0xC2, side);
  // DC table 0: the one code "0" for category 0 (no change).
  std::string dc("\x00\x01", 2);
  dc += std::string(15, '\0');
  dc += '\0';
  PutMarker(jpeg, 0xC4, dc);
  // Component 1, tables 0/0, Ss 0, Se 0, Ah/Al 0: a DC first scan, over and over.
  const std::string scan("\x01\x01\x00\x00\x00\x00", 6);
  for (int i = 0; i < scans; ++i) {
    PutMarker(jpeg, 0xDA, scan);
    jpeg += '\0';
  }
  jpeg += "\xFF\xD9";
  return jpeg;
}

std::string LargeJpeg(int side) {
  std::string jpeg = JpegHead(0xC0, side);
  // DC: "0" no change, "10" category 10 (a step of 512: 64 grey levels).
  std::string dc("\x00\x01\x01", 3);
  dc += std::string(14, '\0');
  dc += std::string("\x00\x0A", 2);
  PutMarker(jpeg, 0xC4, dc);
  // AC: the one code "0" for end of block.
  std::string ac("\x10\x01", 2);
  ac += std::string(15, '\0');
  ac += '\0';
  PutMarker(jpeg, 0xC4, ac);
  PutMarker(jpeg, 0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  JpegBits bits;
  const int blocks = (side + 7) / 8;
  const int square = blocks / 2;
  for (int by = 0; by < blocks; ++by) {
    for (int bx = 0; bx < blocks; ++bx) {
      const bool inSquare = by < square;
      if (inSquare && bx == 0) {
        bits.Put(0b10, 2);
        bits.Put(0b1000000000, 10);  // +512
      } else if (inSquare && bx == square) {
        bits.Put(0b10, 2);
        bits.Put(0b0111111111, 10);  // -512
      } else {
        bits.Put(0, 1);
      }
      bits.Put(0, 1);  // end of block
    }
  }
  jpeg += bits.Finish();
  jpeg += "\xFF\xD9";
  return jpeg;
}

std::string PngBomb(int side) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBigEndian32(ihdr, static_cast<std::uint32_t>(side));
  PutBigEndian32(ihdr, static_cast<std::uint32_t>(side));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  PutChunk(png, "IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::vector<unsigned char> row(static_cast<std::size_t>(side) * 4 + 1, 0);
  std::string idat;
  std::vector<unsigned char> chunk(1 << 16);
  for (int y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int rc;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", "");
  return png;
}

std::string SvgReferencing(std::string_view href) {
  return "<?xml version=\"1.0\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"120\" height=\"120\">\n"
         "  <image x=\"0\" y=\"0\" width=\"120\" height=\"120\" xlink:href=\"" +
         std::string(href) + "\"/>\n</svg>\n";
}

bool ResetConnection(int localPort, int remotePort) {
  // The scan looks at every descriptor of the process, other threads' too; it
  // only acts on the one whose addresses match, which belongs to the calling
  // worker and cannot be closed under it.
  for (int fd = 3; fd < 4096; ++fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
    auto* l = reinterpret_cast<sockaddr_in*>(&local);
    auto* p = reinterpret_cast<sockaddr_in*>(&peer);
    if (ntohs(l->sin_port) != localPort || ntohs(p->sin_port) != remotePort) continue;
    // With a zero linger time the last close of the connection sends RST. The
    // server would shut the socket down (FIN) before closing it, so the
    // connection is closed here: dup2 swaps in an unconnected socket under the
    // same descriptor, which the server then shuts down and closes harmlessly.
    linger hard{1, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard) != 0) return false;
    int standIn = socket(AF_INET, SOCK_STREAM, 0);
    if (standIn < 0) return false;
    bool swapped = dup2(standIn, fd) == fd;
    close(standIn);
    return swapped;
  }
  return false;
}

}  // namespace orvane::station
