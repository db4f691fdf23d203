// A sound card for the click-to-sound bench: an ALSA PCM plugin that plays
// in real time, as a card does, but hands every sample it is given to a FIFO
// at the moment it is given, where bench/sound_sink.c reads it.
//
// Its play position follows the clock from the moment ALSA starts it, so a
// player writing to it is held to the speed of sound; samples written ahead
// and then dropped (a player leaving one song for the next) have already
// gone to the FIFO, stamped with the time they were written, and never hold
// back the next song's. Only 32-bit float, two channels, 48000 Hz: ALSA's
// plug in front of it converts whatever the player sends.
//
// Built as libasound_module_pcm_bench_card.so; an ALSA configuration names it:
//
//   pcm_type.bench_card { lib "/path/to/libasound_module_pcm_bench_card.so" }
//   pcm.!default {
//     type plug
//     slave { pcm { type bench_card; file "/path/to/fifo" } format FLOAT_LE; rate 48000; channels 2 }
//   }
#define _GNU_SOURCE
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  snd_pcm_ioplug_t io;
  int fifo;
  int64_t written;     // frames handed over since the last prepare
  int64_t played;      // frames played when the clock last stopped
  int64_t started_ns;  // when the clock started; -1 while stopped
} Card;

static int64_t NowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Frames played by now: the clock's, but never past what was written.
static int64_t Played(const Card* card) {
  int64_t played = card->played;
  if (card->started_ns >= 0)
    played += (NowNs() - card->started_ns) * (int64_t)card->io.rate / 1000000000;
  return played < card->written ? played : card->written;
}

static int Start(snd_pcm_ioplug_t* io) {
  Card* card = io->private_data;
  card->started_ns = NowNs();
  return 0;
}

static int Stop(snd_pcm_ioplug_t* io) {
  Card* card = io->private_data;
  card->played = Played(card);
  card->started_ns = -1;
  return 0;
}

static int Pause(snd_pcm_ioplug_t* io, int enable) {
  return enable ? Stop(io) : Start(io);
}

static snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
  return (snd_pcm_sframes_t)(Played(io->private_data) % (int64_t)io->buffer_size);
}

static int Prepare(snd_pcm_ioplug_t* io) {
  Card* card = io->private_data;
  card->written = card->played = 0;
  card->started_ns = -1;
  return 0;
}

static snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                  snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  Card* card = io->private_data;
  const char* bytes = (const char*)areas[0].addr + (areas[0].first + offset * areas[0].step) / 8;
  size_t left = size * areas[0].step / 8;
  while (left > 0) {
    ssize_t n = write(card->fifo, bytes, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -EIO;
    }
    bytes += n;
    left -= (size_t)n;
  }
  card->written += (int64_t)size;
  return (snd_pcm_sframes_t)size;
}

// The timer ticks every period; the card is writable when a period is free.
static int HwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t* params) {
  (void)params;
  const int64_t period_ns = (int64_t)io->period_size * 1000000000 / io->rate;
  struct itimerspec every = {{period_ns / 1000000000, period_ns % 1000000000},
                             {period_ns / 1000000000, period_ns % 1000000000}};
  return timerfd_settime(io->poll_fd, 0, &every, NULL) == 0 ? 0 : -errno;
}

static int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                       unsigned short* revents) {
  (void)nfds;
  uint64_t ticks;
  if (pfd[0].revents & POLLIN) (void)!read(io->poll_fd, &ticks, sizeof ticks);
  const Card* card = io->private_data;
  const int64_t free_frames = (int64_t)io->buffer_size - (card->written - Played(card));
  *revents = free_frames >= (int64_t)io->period_size ? POLLOUT : 0;
  return 0;
}

static int Close(snd_pcm_ioplug_t* io) {
  Card* card = io->private_data;
  close(card->fifo);
  close(io->poll_fd);
  free(card);
  return 0;
}

static const snd_pcm_ioplug_callback_t kCallbacks = {
    .start = Start,
    .stop = Stop,
    .pointer = Pointer,
    .transfer = Transfer,
    .close = Close,
    .hw_params = HwParams,
    .prepare = Prepare,
    .pause = Pause,
    .poll_revents = PollRevents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(bench_card) {
  (void)root;
  const char* path = NULL;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
      continue;
    if (strcmp(id, "file") == 0 && snd_config_get_string(n, &path) == 0) continue;
    SNDERR("bench_card: unknown field %s", id);
    return -EINVAL;
  }
  if (path == NULL || stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
  Card* card = calloc(1, sizeof *card);
  if (card == NULL) return -ENOMEM;
  card->fifo = open(path, O_WRONLY | O_CLOEXEC);
  card->started_ns = -1;
  card->io.poll_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (card->fifo < 0 || card->io.poll_fd < 0) {
    if (card->fifo >= 0) close(card->fifo);
    if (card->io.poll_fd >= 0) close(card->io.poll_fd);
    free(card);
    return -ENOENT;
  }
  card->io.version = SND_PCM_IOPLUG_VERSION;
  card->io.name = "bench card";
  card->io.poll_events = POLLIN;
  card->io.callback = &kCallbacks;
  card->io.private_data = card;
  int err = snd_pcm_ioplug_create(&card->io, name, stream, mode);
  if (err < 0) {
    close(card->fifo);
    close(card->io.poll_fd);
    free(card);
    return err;
  }
  static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  static const unsigned int format[] = {SND_PCM_FORMAT_FLOAT_LE};
  if ((err = snd_pcm_ioplug_set_param_list(&card->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(&card->io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_RATE, 48000, 48000)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 1024,
                                             65536)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 4096,
                                             1 << 20)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
    snd_pcm_ioplug_delete(&card->io);
    return err;
  }
  *pcmp = card->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(bench_card)
