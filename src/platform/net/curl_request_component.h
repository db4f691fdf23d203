#pragma once
// CurlRequestComponent: the request component over libcurl.
//
// AwaitSend, on the user-interface thread, runs the exchange on the transfer
// loop (transfer_loop.h): the thread goes on with its events, the awaiting
// coroutine resumes when the exchange has ended (ready state 4), and the
// connection is the one the loop keeps for that host, whoever opened it (an
// earlier request, a cover). A coroutine destroyed while it waits (its job
// called off) takes the transfer off the loop at once; the component is then
// left as Abort leaves it. Elsewhere AwaitSend is Send.
//
// Send and WaitForResponse run the transfer on a multi handle of the
// component's own, on the caller's thread: a synchronous Send blocks to the
// end, an asynchronous one returns at once and WaitForResponse drives it.
// They serve tests, tools and worker threads; nothing runs events meanwhile.
//
// Faults are bounded whatever the server does: no request lasts more than
// 15 s, a silent or dripping server is given up after the low-speed window, a
// body over 8 MiB fails, only http and https are fetched (redirects included),
// certificates are verified, and "\/" in the URL is undone first. A failed
// request leaves every response read empty (text, 0, bytes, headers); an HTTP
// error status (4xx, 5xx) is a failure too, but Status, StatusText and the
// headers still say what the server answered. LastError() says which failure.
//
// The ready-state sink's Invoke is called at each change of state (1 Open,
// 2 the answer begins, 3 the first body bytes, 4 complete), on the thread
// that runs the transfer. A handler called from the middle of a transfer may
// read the component, but Open, Send, Abort and the setters do nothing until
// the transfer has come back from libcurl. Owned by a shared_ptr, the
// component outlives a handler that drops its last reference in the middle of
// a call or of a transfer.

#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/net/curl_transfer.h"
#include "platform/net/request_component.h"
#include "platform/net/transfer_loop.h"

namespace orvane {

class CurlRequestComponent : public RequestComponent,
                             public std::enable_shared_from_this<CurlRequestComponent>,
                             private TransferClient {
 public:
  CurlRequestComponent();
  explicit CurlRequestComponent(const TransferLimits& limits);
  ~CurlRequestComponent() override;
  CurlRequestComponent(const CurlRequestComponent&) = delete;
  CurlRequestComponent& operator=(const CurlRequestComponent&) = delete;

  void Open(std::string_view method, std::string_view url, bool async) override;
  void SetRequestHeader(std::string_view name, std::string_view value) override;
  void Send(const std::optional<ComponentValue>& body) override;
  bool WaitForResponse(std::int32_t timeoutSeconds) override;
  Task<void> AwaitSend(std::optional<ComponentValue> body) override;
  void Abort() override;

  std::int32_t Status() override;
  std::string StatusText() override;
  std::string ResponseText() override;
  Bytes ResponseBody() override;
  ComponentValue ResponseStream() override;
  std::string GetResponseHeader(std::string_view name) override;
  std::string GetAllResponseHeaders() override;

  ComponentValue GetOption(std::int32_t number) override;
  bool SetOption(std::int32_t number, const ComponentValue& value) override;
  void SetProxy(std::int32_t setting, std::string_view server,
                std::string_view bypassList) override;
  void SetCredentials(std::string_view user, std::string_view password,
                      std::int32_t flags) override;
  void SetTimeouts(std::int32_t resolveMs, std::int32_t connectMs, std::int32_t sendMs,
                   std::int32_t receiveMs) override;
  void SetClientCertificate(std::string_view certificate) override;
  void SetAutoLogonPolicy(std::int32_t policy) override;

  std::int32_t ReadyState() override;
  bool SetOnReadyStateChange(std::shared_ptr<com::DispatchInterface> sink) override;

  // Why the last request failed (None while it is running or when it worked).
  FetchError LastError() const { return error_; }
  // libcurl's own words on the last failure, for diagnostics.
  const std::string& LastErrorDetail() const { return detail_; }

 private:
  struct Impl;
  struct Parts;

  std::size_t OnBody(const char* data, std::size_t n) override;
  std::size_t OnHeader(const char* data, std::size_t n) override;
  void OnEnded(CURL* easy, CURLcode code) override;

  bool Idle() const;  // not inside a libcurl callback
  bool Succeeded() const;
  void ForgetResponse();
  // Ends a transfer still running, without a ready state; whoever awaits it resumes.
  void StopTransfer();
  void StartAfresh();
  // Starts afresh and checks the request; false after failing it.
  bool Prepare();
  // The request handed to the handle, its callbacks aside.
  void SetUp(const std::optional<ComponentValue>& body);
  // The awaiting coroutine went: the transfer goes too.
  void Abandoned();
  // Runs the transfer on the component's own multi handle until it ends or
  // `waitMs` (negative: no limit of its own) has passed; true when it has ended.
  bool Drive(long waitMs);
  // The handle, off any multi handle, has ended with `code`.
  void Finish(CURLcode code);
  void Fail(FetchError error);
  void ChangeReadyState(std::int32_t state);

  std::unique_ptr<Impl> impl_;
  FetchError error_ = FetchError::None;
  std::string detail_;
};

}  // namespace orvane
