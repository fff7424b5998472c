/*
 * stream_cursor: what a portal's screen-cast stream carries, line by line, for
 * compositors whose streams may send the pointer long before (or without) a
 * picture, as KWin's do.
 *
 *   stream_cursor --fd FD --node N [--timeout SECONDS]
 *
 * Reads node N over the PipeWire connection FD that the portal's
 * OpenPipeWireRemote gave, offering shared memory and room for the cursor as
 * metadata, and prints one line per buffer that says something:
 *
 *   format WxH             the format was agreed
 *   cursor X Y             the buffer's cursor metadata put the pointer there
 *   cursor none            it said the pointer is not on this monitor
 *   picture WxH RRGGBB     a whole picture came; the colour is its middle pixel
 *
 * A buffer with an empty or corrupted chunk is a cursor update alone, and
 * prints only its cursor line. It exits 0 after SECONDS (default 30), or
 * earlier when stdin closes; 1 when the stream fails or ends.
 *
 * Build (no build system needed; it is a test tool):
 *   cc -O2 -Wall -o stream_cursor stream_cursor.c screen_stream.c $(pkg-config --cflags --libs libpipewire-0.3)
 */
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>

#include "screen_stream.h"

struct state {
  struct screen_stream pw;
  struct spa_video_info_raw format;
  int have_format;
  volatile int failed;
};

static void say (const char *fmt, ...) __attribute__ ((format (printf, 1, 2)));
static void say (const char *fmt, ...)
{
  va_list args;
  va_start (args, fmt);
  vprintf (fmt, args);
  va_end (args);
  putchar ('\n');
  fflush (stdout);
}

static void on_param_changed (void *data, uint32_t id, const struct spa_pod *param)
{
  struct state *s = data;
  if (param == NULL || id != SPA_PARAM_Format || spa_format_video_raw_parse (param, &s->format) < 0)
    return;
  s->have_format = 1;
  say ("format %ux%u", s->format.size.width, s->format.size.height);
  screen_stream_ask_buffers (&s->pw);
}

/* The middle pixel as RRGGBB, whichever of the offered orders was agreed. */
static unsigned middle_rgb (const struct state *s, const uint8_t *row_start)
{
  const uint8_t *p = row_start + (s->format.size.width / 2) * 4;
  switch (s->format.format) {
  case SPA_VIDEO_FORMAT_RGBx:
  case SPA_VIDEO_FORMAT_RGBA:
    return (unsigned) p[0] << 16 | (unsigned) p[1] << 8 | p[2];
  default: /* BGRx, BGRA */
    return (unsigned) p[2] << 16 | (unsigned) p[1] << 8 | p[0];
  }
}

static void on_process (void *data)
{
  struct state *s = data;
  struct pw_buffer *pwb;
  while ((pwb = pw_stream_dequeue_buffer (s->pw.stream)) != NULL) {
    struct spa_buffer *buf = pwb->buffer;
    struct spa_meta_cursor *cursor = spa_buffer_find_meta_data (buf, SPA_META_Cursor, sizeof *cursor);
    if (cursor) {
      if (spa_meta_cursor_is_valid (cursor))
        say ("cursor %d %d", cursor->position.x, cursor->position.y);
      else
        say ("cursor none");
    }
    struct spa_meta_header *header = spa_buffer_find_meta_data (buf, SPA_META_Header, sizeof *header);
    const struct spa_data *d = buf->n_datas > 0 ? &buf->datas[0] : NULL;
    const uint32_t width = s->format.size.width, height = s->format.size.height;
    const uint32_t stride = d && d->chunk->stride > 0 ? (uint32_t) d->chunk->stride : width * 4;
    if (s->have_format && d && d->data && height > 0 && d->chunk->size >= stride * (height - 1) + width * 4 &&
        d->chunk->offset + d->chunk->size <= d->maxsize &&
        !(d->chunk->flags & (SPA_CHUNK_FLAG_CORRUPTED | SPA_CHUNK_FLAG_EMPTY)) &&
        !(header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))) {
      const uint8_t *pixels = (const uint8_t *) d->data + d->chunk->offset;
      say ("picture %ux%u %06X", width, height, middle_rgb (s, pixels + (size_t) stride * (height / 2)));
    }
    pw_stream_queue_buffer (s->pw.stream, pwb);
  }
}

static void on_state_changed (void *data, enum pw_stream_state old, enum pw_stream_state state, const char *error)
{
  struct state *s = data;
  if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED)) {
    fprintf (stderr, "stream_cursor: the stream %s%s%s\n", state == PW_STREAM_STATE_ERROR ? "failed" : "ended",
             error ? ": " : "", error ? error : "");
    s->failed = 1;
  }
}

static const struct pw_stream_events stream_events = {
  PW_VERSION_STREAM_EVENTS,
  .state_changed = on_state_changed,
  .param_changed = on_param_changed,
  .process = on_process,
};

int main (int argc, char **argv)
{
  int fd = -1;
  uint32_t node = 0;
  double timeout = 30;
  for (int i = 1; i < argc; i++) {
    if (strcmp (argv[i], "--fd") == 0 && i + 1 < argc)
      fd = atoi (argv[++i]);
    else if (strcmp (argv[i], "--node") == 0 && i + 1 < argc)
      node = (uint32_t) strtoul (argv[++i], NULL, 10);
    else if (strcmp (argv[i], "--timeout") == 0 && i + 1 < argc)
      timeout = atof (argv[++i]);
    else {
      fprintf (stderr, "usage: stream_cursor --fd FD --node N [--timeout SECONDS]\n");
      return 2;
    }
  }
  if (fd < 0 || node == 0) {
    fprintf (stderr, "usage: stream_cursor --fd FD --node N [--timeout SECONDS]\n");
    return 2;
  }
  pw_init (&argc, &argv);
  struct state s = { 0 };
  switch (screen_stream_open (&s.pw, "stream-cursor", fd, node, &stream_events, &s)) {
  case SCREEN_STREAM_OK:
    break;
  case SCREEN_STREAM_NO_LOOP:
    fprintf (stderr, "stream_cursor: could not start PipeWire's loop\n");
    return 1;
  case SCREEN_STREAM_NO_CORE:
    fprintf (stderr, "stream_cursor: could not connect to PipeWire over fd %d\n", fd);
    return 1;
  case SCREEN_STREAM_NO_NODE:
    fprintf (stderr, "stream_cursor: could not connect to node %u\n", node);
    return 1;
  }

  /* stdin closing is the caller's word that it is done with us. */
  struct timespec start;
  clock_gettime (CLOCK_MONOTONIC, &start);
  for (;;) {
    struct timespec now;
    clock_gettime (CLOCK_MONOTONIC, &now);
    double left = timeout - ((double) (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9);
    if (left <= 0 || s.failed)
      break;
    struct pollfd in = { .fd = 0, .events = POLLIN };
    int ready = poll (&in, 1, left > 0.1 ? 100 : (int) (left * 1000));
    if (ready > 0) {
      char scratch[256];
      if (read (0, scratch, sizeof scratch) <= 0)
        break;
    }
  }
  screen_stream_close (&s.pw);
  return s.failed ? 1 : 0;
}
