#include "platform/net/transfer_loop.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/curl_library.h"

namespace orvane {
namespace {

// Kept connections beyond those in use: the API host, the picture host, a
// redirect's target, with room to spare.
constexpr long kKeptConnections = 8;

std::size_t ToClientBody(char* data, std::size_t size, std::size_t count, void* client) {
  return static_cast<TransferClient*>(client)->OnBody(data, size * count);
}

std::size_t ToClientHeader(char* data, std::size_t size, std::size_t count, void* client) {
  return static_cast<TransferClient*>(client)->OnHeader(data, size * count);
}

struct Transfer {
  TransferId id = 0;
  CURL* easy = nullptr;
  TransferClient* client = nullptr;
  std::shared_ptr<void> keepAlive;
  bool added = false;  // on the multi handle
  bool cut = false;    // cancelled while libcurl ran: its callbacks refuse from then on
};

std::size_t LoopBody(char* data, std::size_t size, std::size_t count, void* transfer) {
  auto* t = static_cast<Transfer*>(transfer);
  return t->cut ? 0 : t->client->OnBody(data, size * count);
}

std::size_t LoopHeader(char* data, std::size_t size, std::size_t count, void* transfer) {
  auto* t = static_cast<Transfer*>(transfer);
  return t->cut ? 0 : t->client->OnHeader(data, size * count);
}

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool ok() const { return multi_ != nullptr; }
  TransferId Start(CURL* easy, TransferClient& client, std::shared_ptr<void> keepAlive);
  void Cancel(TransferId id);
  int running() const { return static_cast<int>(transfers_.size()); }

 private:
  struct Notifiers {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };

  static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
  static int OnTimer(CURLM* multi, long ms, void* self);
  void Watch(curl_socket_t socket, int what);
  void Notify(QSocketNotifier*& notifier, curl_socket_t socket, QSocketNotifier::Type type,
              bool wanted, int events);
  void Unwatch(curl_socket_t socket);
  void Act(curl_socket_t socket, int events);
  void Settle();
  std::unique_ptr<Transfer> TakeOut(TransferId id);
  void End(std::unique_ptr<Transfer> t, CURLcode code);
  void Drop(std::unique_ptr<Transfer> t);

  CURLM* multi_ = nullptr;
  QObject anchor_;  // the notifiers and the timer go with the engine
  QTimer timer_;
  std::unordered_map<curl_socket_t, Notifiers> sockets_;
  std::map<TransferId, std::unique_ptr<Transfer>> transfers_;
  std::unordered_map<CURL*, TransferId> byHandle_;
  std::vector<TransferId> toAdd_;               // started while libcurl ran
  std::vector<std::unique_ptr<Transfer>> cut_;  // cancelled while libcurl ran
  int inCurl_ = 0;
};

// Across loops: an id a component kept from a loop that was shut down never
// names a transfer of the next one.
TransferId g_lastId = 0;

Engine::Engine() {
  multi_ = Curl().multi_init();
  if (multi_ == nullptr) return;
  Curl().multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::OnSocket);
  Curl().multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  Curl().multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::OnTimer);
  Curl().multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  Curl().multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kKeptConnections);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &anchor_, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
}

Engine::~Engine() {
  // The program is ending: no client hears anything more.
  std::map<TransferId, std::unique_ptr<Transfer>> transfers = std::move(transfers_);
  std::vector<std::unique_ptr<Transfer>> cut = std::move(cut_);
  for (auto& [id, t] : transfers) Drop(std::move(t));
  for (auto& t : cut) Drop(std::move(t));
  if (multi_) Curl().multi_cleanup(multi_);  // closes the kept connections
  timer_.stop();
}

TransferId Engine::Start(CURL* easy, TransferClient& client, std::shared_ptr<void> keepAlive) {
  auto t = std::make_unique<Transfer>();
  t->id = ++g_lastId;
  t->easy = easy;
  t->client = &client;
  t->keepAlive = std::move(keepAlive);
  Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &LoopBody);
  Curl().easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
  Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &LoopHeader);
  Curl().easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
  if (inCurl_ == 0) {
    // libcurl sets its timer to 0: the transfer starts from the event loop.
    if (Curl().multi_add_handle(multi_, easy) != CURLM_OK) return 0;
    t->added = true;
  } else {
    toAdd_.push_back(t->id);  // libcurl refuses to be called from its own callbacks
  }
  const TransferId id = t->id;
  byHandle_[easy] = id;
  transfers_.emplace(id, std::move(t));
  return id;
}

std::unique_ptr<Transfer> Engine::TakeOut(TransferId id) {
  const auto it = transfers_.find(id);
  if (it == transfers_.end()) return nullptr;
  std::unique_ptr<Transfer> t = std::move(it->second);
  transfers_.erase(it);
  byHandle_.erase(t->easy);
  return t;
}

void Engine::Cancel(TransferId id) {
  std::unique_ptr<Transfer> t = TakeOut(id);
  if (!t) return;
  if (inCurl_ > 0) {
    // libcurl may still be inside this very transfer: it is refused from now
    // on and taken out, with what it keeps alive, once libcurl has returned.
    t->cut = true;
    cut_.push_back(std::move(t));
    return;
  }
  Drop(std::move(t));
}

void Engine::Drop(std::unique_ptr<Transfer> t) {
  if (t->added) Curl().multi_remove_handle(multi_, t->easy);
  Curl().easy_cleanup(t->easy);
  // `t` goes here, and with it what it kept alive.
}

void Engine::End(std::unique_ptr<Transfer> t, CURLcode code) {
  if (t->added) Curl().multi_remove_handle(multi_, t->easy);
  t->client->OnEnded(t->easy, code);
}

int Engine::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  auto* engine = static_cast<Engine*>(self);
  if (what == CURL_POLL_REMOVE)
    engine->Unwatch(socket);
  else
    engine->Watch(socket, what);
  return 0;
}

int Engine::OnTimer(CURLM*, long ms, void* self) {
  auto* engine = static_cast<Engine*>(self);
  // libcurl is not to be called from here: the timer calls it, from the loop.
  if (ms < 0)
    engine->timer_.stop();
  else
    engine->timer_.start(static_cast<int>(std::min<long>(ms, INT_MAX)));
  return 0;
}

void Engine::Watch(curl_socket_t socket, int what) {
  Notifiers& n = sockets_[socket];
  Notify(n.read, socket, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0, CURL_CSELECT_IN);
  Notify(n.write, socket, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0, CURL_CSELECT_OUT);
}

void Engine::Notify(QSocketNotifier*& notifier, curl_socket_t socket, QSocketNotifier::Type type,
                    bool wanted, int events) {
  if (!wanted) {
    if (notifier) notifier->setEnabled(false);
    return;
  }
  if (notifier == nullptr) {
    notifier = new QSocketNotifier(socket, type, &anchor_);
    QObject::connect(notifier, &QSocketNotifier::activated, &anchor_,
                     [this, socket, events] { Act(socket, events); });
  }
  notifier->setEnabled(true);
}

void Engine::Unwatch(curl_socket_t socket) {
  const auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  // Possibly inside this notifier's own signal: it goes from the loop.
  for (QSocketNotifier* n : {it->second.read, it->second.write}) {
    if (n == nullptr) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  sockets_.erase(it);
}

void Engine::Act(curl_socket_t socket, int events) {
  if (inCurl_ > 0) {
    // Reached from inside libcurl (a client ran the event loop): come back.
    timer_.start(0);
    return;
  }
  int running = 0;
  ++inCurl_;
  Curl().multi_socket_action(multi_, socket, events, &running);
  --inCurl_;
  Settle();
}

void Engine::Settle() {
  std::vector<std::unique_ptr<Transfer>> cut = std::move(cut_);
  cut_.clear();
  for (auto& t : cut) Drop(std::move(t));

  std::vector<TransferId> adds = std::move(toAdd_);
  toAdd_.clear();
  for (TransferId id : adds) {
    const auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;  // cancelled before it started
    if (Curl().multi_add_handle(multi_, it->second->easy) == CURLM_OK)
      it->second->added = true;
    else
      End(TakeOut(id), CURLE_FAILED_INIT);
  }

  int queued = 0;
  while (CURLMsg* msg = Curl().multi_info_read(multi_, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // The message goes with the handle's removal: read it first.
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    const auto found = byHandle_.find(easy);
    if (found == byHandle_.end()) continue;
    // A client may start or cancel transfers from here; removing a handle
    // takes its message out of the queue too.
    End(TakeOut(found->second), code);
  }
}

std::unique_ptr<Engine>& TheEngine() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

void ShutDownAsTheApplicationGoes() {
  TheEngine().reset();
}

}  // namespace

bool OnTransferLoopThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

TransferId StartTransfer(CURL* easy, TransferClient& client, std::shared_ptr<void> keepAlive) {
  // As the application goes, nothing new starts, and nothing blocks either.
  if (easy == nullptr || !OnTransferLoopThread() || QCoreApplication::closingDown()) return 0;
  std::unique_ptr<Engine>& engine = TheEngine();
  if (!engine) {
    engine = std::make_unique<Engine>();
    if (!engine->ok()) {
      engine.reset();
      return 0;
    }
    qAddPostRoutine(&ShutDownAsTheApplicationGoes);
  }
  return engine->Start(easy, client, std::move(keepAlive));
}

void CancelTransfer(TransferId id) {
  if (id == 0) return;
  if (Engine* engine = TheEngine().get()) engine->Cancel(id);
}

int RunningTransfers() {
  const Engine* engine = TheEngine().get();
  return engine ? engine->running() : 0;
}

void ShutDownTransferLoop() {
  if (!TheEngine()) return;
  qRemovePostRoutine(&ShutDownAsTheApplicationGoes);
  // Out of the slot first: a client that goes with its transfer and cancels
  // another finds no loop.
  std::unique_ptr<Engine> engine = std::move(TheEngine());
  engine.reset();
}

void RouteCallbacks(CURL* easy, TransferClient& client) {
  Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ToClientBody);
  Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &client);
  Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ToClientHeader);
  Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &client);
}

}  // namespace orvane
