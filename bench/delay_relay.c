// A TCP relay between two network namespaces that holds every byte for a
// while in each direction: a slow network for the click-to-sound bench, on a
// kernel without netem.
//
//   delay_relay NETNS_IN PORT NETNS_OUT PORT_OUT DELAY_MS
//
// Listens on 127.0.0.1:PORT inside NETNS_IN (a file such as /run/netns/NAME)
// and, for every connection taken there, connects to 127.0.0.1:PORT_OUT inside
// NETNS_OUT. Nothing but the two loopbacks is used: the sockets are made in
// each namespace in turn, so the two namespaces need no link between them.
//
// Bytes from either side are handed on DELAY_MS after they arrived. A new
// connection also pays the handshake a real path of that delay costs: the
// client's first bytes could not have left before the SYN went out and its
// answer came back, so they are handed on no earlier than 3 x DELAY_MS after
// the connection was taken (SYN there, SYN-ACK back, data there). An end of
// stream goes on after the bytes before it. Prints "ready" once it listens.
//
// Bounded: at most 64 connections at once, at most 4 MiB held per direction
// (a side that sends more waits until the other has taken it), and the relay
// ends by itself after 30 minutes.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kMaxConnections = 64, kMaxHeld = 4 << 20, kChunk = 64 << 10, kLifetimeS = 30 * 60 };

typedef struct Chunk {
  struct Chunk* next;
  int64_t due;  // ns, CLOCK_MONOTONIC
  size_t size, sent;
  unsigned char bytes[];  // size 0: the end of the stream
} Chunk;

typedef struct {
  int from, to;
  Chunk *head, *tail;
  size_t held;
  int eof_read;   // the sending side has ended
  int eof_sent;   // and the end has been handed on
  int64_t not_before;
} Direction;

typedef struct {
  int used;
  Direction d[2];  // 0: client to server, 1: server to client
} Link;

static Link links[kMaxConnections];
static int64_t delay_ns;

static int64_t Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int EnterNamespace(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
    perror(path);
    return -1;
  }
  close(fd);
  return 0;
}

static struct sockaddr_in Loopback(int port) {
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

static void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

static void Push(Direction* d, const unsigned char* bytes, size_t size, int64_t due) {
  Chunk* c = malloc(sizeof(Chunk) + size);
  if (c == NULL) abort();
  c->next = NULL;
  c->due = due;
  c->size = size;
  c->sent = 0;
  if (size > 0) memcpy(c->bytes, bytes, size);
  if (d->tail) d->tail->next = c; else d->head = c;
  d->tail = c;
  d->held += size;
}

static void Drop(Link* l) {
  for (int i = 0; i < 2; ++i) {
    Chunk* c = l->d[i].head;
    while (c) {
      Chunk* n = c->next;
      free(c);
      c = n;
    }
  }
  close(l->d[0].from);
  close(l->d[0].to);
  memset(l, 0, sizeof *l);
}

// Reads what the sending side has; 0 to keep the link, -1 to drop it.
static int ReadSide(Direction* d, int64_t now) {
  static unsigned char buffer[kChunk];
  ssize_t n = recv(d->from, buffer, sizeof buffer, 0);
  if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  int64_t due = (now > d->not_before ? now : d->not_before) + delay_ns;
  if (n == 0) {
    d->eof_read = 1;
    Push(d, NULL, 0, due);
  } else {
    Push(d, buffer, (size_t)n, due);
  }
  return 0;
}

// Hands on what is due; 0 to keep the link, -1 to drop it.
static int WriteSide(Direction* d, int64_t now) {
  while (d->head && d->head->due <= now) {
    Chunk* c = d->head;
    if (c->size == 0) {
      shutdown(d->to, SHUT_WR);
      d->eof_sent = 1;
    } else {
      ssize_t n = send(d->to, c->bytes + c->sent, c->size - c->sent, MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
      c->sent += (size_t)n;
      d->held -= (size_t)n;
      if (c->sent < c->size) return 0;
    }
    d->head = c->next;
    if (d->head == NULL) d->tail = NULL;
    free(c);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: delay_relay NETNS_IN PORT NETNS_OUT PORT_OUT DELAY_MS\n");
    return 2;
  }
  const int in_port = atoi(argv[2]), out_port = atoi(argv[4]);
  delay_ns = (int64_t)atoi(argv[5]) * 1000000;
  signal(SIGPIPE, SIG_IGN);
  if (EnterNamespace(argv[1]) != 0) return 1;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in in = Loopback(in_port);
  if (bind(listener, (struct sockaddr*)&in, sizeof in) != 0 || listen(listener, 64) != 0) {
    perror("listen");
    return 1;
  }
  // Every socket made from here on belongs to the other namespace.
  if (EnterNamespace(argv[3]) != 0) return 1;
  printf("ready\n");
  fflush(stdout);

  const int64_t end = Now() + (int64_t)kLifetimeS * 1000000000;
  for (;;) {
    int64_t now = Now();
    if (now > end) return 0;
    struct pollfd fds[1 + 2 * kMaxConnections];
    int owner[1 + 2 * kMaxConnections];
    int n = 0, open_links = 0;
    int64_t next_due = -1;
    for (int i = 0; i < kMaxConnections; ++i) {
      Link* l = &links[i];
      if (!l->used) continue;
      ++open_links;
      for (int k = 0; k < 2; ++k) {
        Direction* d = &l->d[k];
        short events = 0;
        if (!d->eof_read && d->held < kMaxHeld) events |= POLLIN;
        if (d->head && d->head->due <= now) events |= POLLOUT;
        if (d->head && d->head->due > now && (next_due < 0 || d->head->due < next_due))
          next_due = d->head->due;
        fds[n].fd = events & POLLIN ? d->from : -1;
        fds[n].events = POLLIN;
        owner[n++] = i * 2 + k;
        if (events & POLLOUT) {
          fds[n].fd = d->to;
          fds[n].events = POLLOUT;
          owner[n++] = -(i * 2 + k) - 1;
        }
      }
    }
    fds[n].fd = open_links < kMaxConnections ? listener : -1;
    fds[n].events = POLLIN;
    owner[n++] = 1 << 30;
    int timeout = 1000;
    if (next_due >= 0) timeout = (int)((next_due - now + 999999) / 1000000);
    if (poll(fds, (nfds_t)n, timeout) < 0 && errno != EINTR) return 1;
    now = Now();
    for (int j = 0; j < n; ++j) {
      if (owner[j] == 1 << 30) {
        if (!(fds[j].revents & POLLIN)) continue;
        int client = accept4(listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) continue;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in out = Loopback(out_port);
        // The far side is on the other loopback: the connection is made at once.
        if (server < 0 || connect(server, (struct sockaddr*)&out, sizeof out) != 0) {
          close(client);
          if (server >= 0) close(server);
          continue;
        }
        fcntl(server, F_SETFL, O_NONBLOCK);
        NoDelay(client);
        NoDelay(server);
        for (int i = 0; i < kMaxConnections; ++i) {
          if (links[i].used) continue;
          links[i].used = 1;
          links[i].d[0] = (Direction){.from = client, .to = server, .not_before = now + 2 * delay_ns};
          links[i].d[1] = (Direction){.from = server, .to = client, .not_before = now};
          break;
        }
        continue;
      }
      const int id = owner[j] >= 0 ? owner[j] : -owner[j] - 1;
      Link* l = &links[id / 2];
      if (!l->used) continue;
      Direction* d = &l->d[id % 2];
      int failed = 0;
      if (owner[j] >= 0 && (fds[j].revents & (POLLIN | POLLHUP | POLLERR)))
        failed = ReadSide(d, now);
      else if (owner[j] < 0 && (fds[j].revents & (POLLOUT | POLLERR | POLLHUP)))
        failed = WriteSide(d, now);
      if (failed || (l->d[0].eof_sent && l->d[1].eof_sent)) Drop(l);
    }
    // Whatever fell due while polling goes out now, without another turn.
    now = Now();
    for (int i = 0; i < kMaxConnections; ++i) {
      Link* l = &links[i];
      if (!l->used) continue;
      if (WriteSide(&l->d[0], now) || WriteSide(&l->d[1], now) ||
          (l->d[0].eof_sent && l->d[1].eof_sent))
        Drop(l);
    }
  }
}
