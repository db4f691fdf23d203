// The cookie operations on real responses, over HTTP/1.1 and over HTTP/2,
// where header names arrive in lower case ("set-cookie:"). The HTTP/2 side is
// nghttpx in front of the station, with TLS under a certificate made for this
// test and trusted by this test's request object alone.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "http/http_request.h"
#include "platform/net/curl_request_component.h"
#include "station/station.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Binds port 0 on loopback so the kernel picks an unused port, reads that port back with
// getsockname and closes the socket, leaving the number for nghttpx's frontend.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

// A successful connect means something listens on the port; it is used to poll for nghttpx being
// ready and to check that it is still up.
bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

// nghttpx speaking HTTP/2 over TLS on 127.0.0.1, passing requests on to `backendPort`.
class Http2Front {
 public:
  Http2Front(const std::string& dir, int backendPort) : port_(FreePort()) {
    key_ = dir + "/key.pem";
    cert_ = dir + "/cert.pem";
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
        "-nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key_ + " -out " + cert_ + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    const std::string front = "--frontend=127.0.0.1," + std::to_string(port_);
    const std::string back = "--backend=127.0.0.1," + std::to_string(backendPort);
    // In the child, stderr goes to /dev/null and the process becomes nghttpx, with the key and
    // certificate as its last two arguments. If exec fails, _exit(127) ends the child without
    // running the rest of the test or any atexit handlers.
    pid_ = ::fork();
    if (pid_ == 0) {
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDERR_FILENO);
      ::execlp("nghttpx", "nghttpx", "--conf=/dev/null", front.c_str(), back.c_str(), "--workers=1",
               "--no-ocsp", "--errorlog-file=/dev/null", "--accesslog-file=/dev/null", key_.c_str(),
               cert_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls at most 100 times with 50 ms between tries, about 5 s, until the frontend port
    // accepts.
    for (int i = 0; i < 100 && !Accepts(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Stops nghttpx with SIGTERM and reaps it, so no child outlives the test.
  ~Http2Front() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // True only when a child was started and its port still accepts, which also covers openssl or
  // exec having failed.
  bool Running() const { return pid_ > 0 && Accepts(port_); }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& Certificate() const { return cert_; }

 private:
  int port_;
  pid_t pid_ = -1;
  std::string key_, cert_;
};

TEST(CookieHeaders, SameCookiesOverHttp1AndHttp2) {
  const fs::path dir = fs::temp_directory_path() / ("orvane-h2-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  station::Station station;
  ASSERT_TRUE(station.Start());
  Http2Front front(dir.string(), station.port());
  ASSERT_TRUE(front.Running()) << "nghttpx (Debian nghttp2-proxy) and openssl are needed";

  struct Transport {
    const char* name;
    std::string url;
    const char* rawHeader;  // how the header arrives
  };
  // The same /cookies path is reached directly over HTTP/1.1 and through the TLS front over
  // HTTP/2. rawHeader is the header-name case each transport is expected to deliver.
  const Transport transports[] = {
      {"HTTP/1.1", station.BaseUrl() + "/cookies", "Set-Cookie: bid=abc"},
      {"HTTP/2", front.BaseUrl() + "/cookies", "set-cookie: bid=abc"},
  };
  for (const Transport& t : transports) {
    SCOPED_TRACE(t.name);
    TransferLimits limits;
    // Each transport gets a new request object whose curl component trusts only this test's
    // certificate, so its cookie store starts empty.
    limits.caFile = front.Certificate();
    HttpRequest request(std::make_shared<CurlRequestComponent>(limits));
    // A stored cookie that the response deletes, and one that it replaces.
    station.SetCookieHeaders({"gone=1", "bid=old"});
    request.Open(station.BaseUrl() + "/cookies");
    request.Send();
    ASSERT_EQ(request.MergeSetCookies(), "gone=1;bid=old;");
    // The next response replaces bid, adds Sid and plain, and deletes gone with the "deleted;
    // expires=" form.
    station.SetCookieHeaders({"bid=abc; path=/", "Sid=5; HttpOnly", "plain=7",
                              "gone=deleted; expires=Thu, 01 Jan 1970 00:00:01 GMT"});

    request.Open(t.url);
    request.Send();
    // This confirms the header really arrived in the expected case; otherwise the HTTP/2
    // lower-case path would not be tested.
    ASSERT_NE(request.GetAllResponseHeaders().find(t.rawHeader), std::string::npos)
        << request.GetAllResponseHeaders();
    EXPECT_EQ(request.GetCookie("bid"), "abc");
    EXPECT_EQ(request.GetCookie("Sid"), "5");
    EXPECT_EQ(request.GetCookie("sid"), "");  // cookie names keep their case
    EXPECT_EQ(request.GetCookie("plain"), "7");
    // The lines come back as "Set-Cookie: " with attributes kept for both transports, so the
    // lower-case HTTP/2 name is written out in the HTTP/1.1 form.
    EXPECT_EQ(request.GetSetCookieLines(),
              "Set-Cookie: bid=abc; path=/\r\nSet-Cookie: Sid=5; HttpOnly\r\n"
              "Set-Cookie: plain=7\r\n"
              "Set-Cookie: gone=deleted; expires=Thu, 01 Jan 1970 00:00:01 GMT\r\n");
    // gone is removed, bid becomes abc and Sid and plain are added; attributes are dropped from
    // the store.
    EXPECT_EQ(request.MergeSetCookies(), "bid=abc;Sid=5;plain=7;");
  }
  // Removes the key and certificate directory.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
