// https streams through libmpv are checked like every request of the program:
// a certificate the trust store does not vouch for, or one made out to another
// name, is refused; the same server with a trusted certificate plays. The
// server is Python's http.server wrapped in TLS on 127.0.0.1, with
// certificates made by openssl for the test alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/media/mpv_media_control.h"
#include "platform/media/media_control.h"
#include "station/station_fixtures.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServer = R"(
import functools, http.server, ssl, sys
cert, key, root = sys.argv[1:4]
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
handler = functools.partial(Quiet, directory=root)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// A key and a self-signed certificate for `name` (an IP address or a DNS name)
// in dir/<file>.pem and dir/<file>.key.
bool MakeCertificate(const QString& dir, const std::string& file, const std::string& name,
                     bool ip) {
  const std::string base = dir.toStdString() + "/" + file;
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout '" +
                              base + ".key' -out '" + base + ".pem' -subj '/CN=" + name +
                              "' -addext 'subjectAltName=" + (ip ? "IP:" : "DNS:") + name +
                              "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// python3 serving the station's audio fixtures over TLS with the given
// certificate; stopped (SIGTERM) by the destructor.
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key) {
    int out[2];
    if (pipe(out) != 0) return;
    const std::string root = station::FixtureDirectory() + "/audio";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", "-c", kServer, cert.c_str(), key.c_str(), root.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    if (in == nullptr || std::fscanf(in, "%d", &port_) != 1) port_ = 0;
    if (in) std::fclose(in);
  }
  ~TlsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The state the control settles in: playing, or one the lyric tick moves on
// from (a refused stream ends in "ready").
int Settle(MpvMediaControl& control, std::chrono::seconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const int state = control.PlayState();
    if (state == kPlayStatePlaying || state == kPlayStateReady) return state;
    std::this_thread::sleep_for(10ms);
  }
  return control.PlayState();
}

TEST(MpvTls, StreamsAreCheckedLikeEveryRequest) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(MakeCertificate(dir.path(), "own", "127.0.0.1", true));
  ASSERT_TRUE(MakeCertificate(dir.path(), "other", "stream.example", false));
  const std::string base = dir.path().toStdString() + "/";
  TlsServer own(base + "own.pem", base + "own.key");
  TlsServer other(base + "other.pem", base + "other.key");
  ASSERT_GT(own.port(), 0);
  ASSERT_GT(other.port(), 0);
  const auto url = [](int port) {
    return "https://127.0.0.1:" + std::to_string(port) + "/tone-a.mp3";
  };

  struct Case {
    const char* name;
    std::string caFile;  // empty: the system's store
    int port;
    int state;
  };
  const Case cases[] = {
      {"self-signed, system store", "", own.port(), kPlayStateReady},
      {"trusted certificate", base + "own.pem", own.port(), kPlayStatePlaying},
      // Trusted, but made out to another name than the one connected to.
      {"trusted, wrong name", base + "other.pem", other.port(), kPlayStateReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpvMediaControl control(MpvSettings{.nullAudio = true, .caFile = c.caFile});
    control.SetUrl(url(c.port));
    EXPECT_EQ(Settle(control), c.state);
  }
}

}  // namespace
}  // namespace orvane
