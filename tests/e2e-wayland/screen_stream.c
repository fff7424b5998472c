/* See screen_stream.h. */
#include "screen_stream.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>

/* Bytes for cursor metadata with a w by h bitmap at four bytes a pixel. For 64x64 that is 16384
   bytes of pixels on top of the two structs. */
#define CURSOR_META_SIZE(w, h) \
  (sizeof (struct spa_meta_cursor) + sizeof (struct spa_meta_bitmap) + (w) * (h) * 4)

enum screen_stream_failure screen_stream_open (struct screen_stream *s, const char *name, int fd, uint32_t node,
                                               const struct pw_stream_events *events, void *data)
{
  s->loop = pw_thread_loop_new (name, NULL);
  s->context = pw_context_new (pw_thread_loop_get_loop (s->loop), NULL, 0);
  if (pw_thread_loop_start (s->loop) < 0)
    return SCREEN_STREAM_NO_LOOP;
  /* The loop's thread already runs, so the connection and the stream are set up under its lock.
     Each return below releases it first, or the thread could never dispatch an event. */
  pw_thread_loop_lock (s->loop);
  s->core = fd >= 0 ? pw_context_connect_fd (s->context, fd, NULL, 0) : pw_context_connect (s->context, NULL, 0);
  if (s->core == NULL) {
    pw_thread_loop_unlock (s->loop);
    return SCREEN_STREAM_NO_CORE;
  }
  s->stream = pw_stream_new (s->core, name,
                             pw_properties_new (PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", NULL));
  /* The listener goes on before the stream is connected, so that it misses no state or format
     change. */
  pw_stream_add_listener (s->stream, &s->listener, events, data);

  /* The pod in params points into this buffer, which must therefore last until the connect call
     has returned. */
  uint8_t buffer[1024];
  struct spa_pod_builder b = SPA_POD_BUILDER_INIT (buffer, sizeof buffer);
  const struct spa_pod *params[1];
  /* In an enum choice the first value is the default and is listed again among the alternatives:
     BGRx twice and three others make the 5. A rate of 0/1 stands for a variable one. */
  params[0] = spa_pod_builder_add_object (
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
      SPA_FORMAT_mediaType, SPA_POD_Id (SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id (SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_CHOICE_ENUM_Id (5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                                       SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                                       SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle (&SPA_RECTANGLE (1024, 768), &SPA_RECTANGLE (1, 1),
                                                             &SPA_RECTANGLE (16384, 16384)),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction (&SPA_FRACTION (0, 1), &SPA_FRACTION (0, 1),
                                                                 &SPA_FRACTION (1000, 1)));
  if (pw_stream_connect (s->stream, PW_DIRECTION_INPUT, node, PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS,
                         params, 1) < 0) {
    pw_thread_loop_unlock (s->loop);
    return SCREEN_STREAM_NO_NODE;
  }
  pw_thread_loop_unlock (s->loop);
  return SCREEN_STREAM_OK;
}

void screen_stream_ask_buffers (struct screen_stream *s)
{
  /* All three pods are built one after another in this one buffer. */
  uint8_t buffer[1024];
  struct spa_pod_builder b = SPA_POD_BUILDER_INIT (buffer, sizeof buffer);
  const struct spa_pod *params[3];
  params[0] = spa_pod_builder_add_object (
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
      SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int (4, 2, 16),
      SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int ((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)));
  params[1] = spa_pod_builder_add_object (
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
      SPA_PARAM_META_type, SPA_POD_Id (SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int (sizeof (struct spa_meta_header)));
  /* The range reads default, least, most: room for 64x64 is preferred, and anything from 1x1 to
     384x384 is accepted. */
  params[2] = spa_pod_builder_add_object (
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
      SPA_PARAM_META_type, SPA_POD_Id (SPA_META_Cursor),
      SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int (CURSOR_META_SIZE (64, 64), CURSOR_META_SIZE (1, 1),
                                                     CURSOR_META_SIZE (384, 384)));
  pw_stream_update_params (s->stream, params, 3);
}

void screen_stream_close (struct screen_stream *s)
{
  /* Call this without the loop's lock: it waits for the thread to end, and the thread needs the
     lock to get there. No event is called after it returns. */
  pw_thread_loop_stop (s->loop);
}
