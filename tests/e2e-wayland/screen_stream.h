/*
 * screen_stream: the reading side of one screen-cast stream, for the helpers
 * that watch a compositor's streams (mutter_pointer.c, stream_cursor.c):
 * PipeWire's thread loop, the connection to the daemon, and a capture stream on
 * one node that asks for raw video in shared memory, with a header and the
 * cursor as metadata. What a helper does with the frames and the cursor is its
 * own, in the stream events it passes.
 */
#pragma once

#include <pipewire/pipewire.h>

struct screen_stream {
  struct pw_thread_loop *loop; /* lock it to touch what the events write */
  struct pw_context *context;
  struct pw_core *core;
  struct pw_stream *stream;
  struct spa_hook listener;
};

enum screen_stream_failure {
  SCREEN_STREAM_OK = 0,
  SCREEN_STREAM_NO_LOOP, /* PipeWire's thread did not start */
  SCREEN_STREAM_NO_CORE, /* no connection to the daemon */
  SCREEN_STREAM_NO_NODE, /* the stream could not be connected to the node */
};

/*
 * Starts PipeWire's thread loop, connects over fd (what a portal's
 * OpenPipeWireRemote gave) or, with fd < 0, to the daemon of this
 * XDG_RUNTIME_DIR, and connects a stream to node that offers BGRx, BGRA, RGBx
 * and RGBA at any size and rate, its buffers mapped. name names the loop and
 * the stream; events are called on PipeWire's thread with data. The loop is
 * left unlocked. pw_init comes first, from main.
 */
enum screen_stream_failure screen_stream_open (struct screen_stream *s, const char *name, int fd, uint32_t node,
                                               const struct pw_stream_events *events, void *data);

/*
 * The answer to the format agreed, for param_changed to give once it has the
 * format: 2 to 16 buffers in shared memory (mutter renders in software here
 * and offers no DMA-BUFs; mapped, their pixels can be read), a header, and room
 * for a cursor of up to 384x384 pixels as metadata, without which a stream in
 * metadata mode carries no cursor at all.
 */
void screen_stream_ask_buffers (struct screen_stream *s);

/* Stops PipeWire's thread. */
void screen_stream_close (struct screen_stream *s);
