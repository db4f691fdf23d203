// The listening end of the bench's sound card (bench/alsa_bench_card.c):
// reads the samples the card hands to a FIFO as a player writes them, and
// says when each sound began and what tone it is.
//
//   sound_sink FIFO SECONDS
//
// The samples are 32-bit float, two channels, 48000 Hz (ALSA's plug converts
// whatever the player sends). Prints one line for every sound that begins:
//
//   sound REALTIME_US TONE_HZ
//
// REALTIME_US is CLOCK_REALTIME in microseconds at the moment the sound's
// first non-silent sample came out of the FIFO (the clock a shell has in
// $EPOCHREALTIME); TONE_HZ is 330, 440 or 660 (the station's three songs) or
// 0 for anything else. A sound begins after 30 ms of silent samples, after
// 100 ms without samples (the card had nothing to play), or where the tone
// changes. Ends after SECONDS.
//
// Samples are read as soon as they come: the card holds the player to the
// speed of sound, so the time a sample comes out of the FIFO is the time the
// player gave it to the card.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kRate = 48000, kChannels = 2, kBlock = 960 };  // a block is 20 ms
static const double kQuietNs = 30e6;
static const double kIdleNs = 100e6;
static const float kSilent = 0.003f;  // -50 dBFS
static const int kTones[] = {330, 440, 660};

static int64_t Mono(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int64_t RealUs(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// The share of the block's energy that lies at `hz` (Goertzel): 1 for a pure
// tone there, near 0 elsewhere.
static double Share(const float* x, int n, int hz) {
  const double w = 2 * M_PI * hz / kRate, c = 2 * cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (int i = 0; i < n; ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
    energy += (double)x[i] * x[i];
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return energy > 0 ? 2 * power / ((double)n * energy) : 0;
}

static int Tone(const float* x, int n) {
  int best = 0;
  double share = 0.5;
  for (size_t i = 0; i < sizeof kTones / sizeof *kTones; ++i) {
    const double s = Share(x, n, kTones[i]);
    if (s > share) {
      share = s;
      best = kTones[i];
    }
  }
  return best;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: sound_sink FIFO SECONDS\n");
    return 2;
  }
  // Read and write: the FIFO never reports an end when a player closes it.
  int fd = open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  const int64_t end = Mono() + (int64_t)(atof(argv[2]) * 1e9);

  // The block being filled and the one before it, each sample with the time
  // it came out of the FIFO.
  float both[2 * kBlock] = {0};
  int64_t stamps[2 * kBlock] = {0};
  float* const block = both + kBlock;
  int64_t* const stamp = stamps + kBlock;
  int filled = 0;
  int64_t last_read = -1;        // monotonic time samples last came
  long quiet = LONG_MAX / 2;     // silent samples since the last sound
  int last_tone = -1;            // of the sound going on
  int naming = 0;                // blocks of a new sound looked at, while it has no name
  int64_t begun = 0;             // when that sound began
  unsigned char raw[4096 + 8];
  size_t raw_used = 0;
  setvbuf(stdout, NULL, _IOLBF, 0);

  for (;;) {
    int64_t now = Mono();
    if (now >= end) return 0;
    struct pollfd p = {fd, POLLIN, 0};
    int left_ms = (int)((end - now) / 1000000) + 1;
    if (poll(&p, 1, left_ms > 100 ? 100 : left_ms) <= 0) continue;
    ssize_t n = read(fd, raw + raw_used, 4096);
    if (n <= 0) {
      if (n < 0 && errno != EINTR && errno != EAGAIN) return 1;
      continue;
    }
    now = Mono();
    const int64_t real_now = RealUs();
    // The card had nothing to play for a while: whatever comes now begins anew.
    const int idle = last_read < 0 || now - last_read > kIdleNs;
    last_read = now;
    raw_used += (size_t)n;
    const size_t frame = sizeof(float) * kChannels;
    const size_t frames = raw_used / frame;
    for (size_t f = 0; f < frames; ++f) {
      float s[kChannels];
      memcpy(s, raw + f * frame, frame);
      const float mono = (s[0] + s[1]) / 2;
      if (f == 0 && idle) quiet = LONG_MAX / 2;
      if (fabsf(mono) >= kSilent) {
        // A sound begins after a pause, in the samples or in their coming.
        if (quiet > kRate * kQuietNs / 1e9) {
          naming = 1;
          begun = real_now;
          filled = 0;  // its blocks hold only it
        }
        quiet = 0;
      } else {
        ++quiet;
      }
      block[filled] = mono;
      stamp[filled] = real_now;
      if (++filled < kBlock) continue;
      filled = 0;
      float peak = 0;
      for (int i = 0; i < kBlock; ++i) peak = fmaxf(peak, fabsf(block[i]));
      const int tone = peak < kSilent ? -1 : Tone(block, kBlock);
      if (tone < 0) {
        // A silent block: nothing to name.
      } else if (naming > 0) {
        // A sound that began inside this block may fill too little of it to
        // be named: the next blocks name it, and it keeps its beginning.
        if (tone != 0 || naming++ >= 3) {
          printf("sound %lld %d\n", (long long)begun, tone);
          naming = 0;
          last_tone = tone;
        }
      } else if (tone > 0 && tone != last_tone) {
        // One song cut straight into another. The new tone began in this
        // block or the one before: the first 10 ms window over both that is
        // mostly the new tone (a share above one half is more than 70 % of
        // the window) puts its start 30 % into that window.
        int start = kBlock;
        for (int i = 0; i + kBlock / 2 <= 2 * kBlock; i += kRate / 1000) {
          if (Share(both + i, kBlock / 2, tone) > 0.5) {
            start = i + kBlock / 2 * 3 / 10;
            break;
          }
        }
        printf("sound %lld %d\n", (long long)stamps[start], tone);
        last_tone = tone;
      }
      memcpy(both, block, sizeof(float) * kBlock);
      memcpy(stamps, stamp, sizeof(int64_t) * kBlock);
    }
    raw_used -= frames * frame;
    memmove(raw, raw + frames * frame, raw_used);
  }
}
