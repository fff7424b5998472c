/*
 * mutter_pointer: the compositor's own pointer, for Wayland end-to-end tests.
 *
 * One long-lived process that owns a session of mutter's org.gnome.Mutter.
 * RemoteDesktop and ScreenCast API (no portal, no dialog), records one monitor
 * with the cursor sent as metadata, and answers lines on stdin:
 *
 *   warp X Y        moves the pointer to X Y of the monitor     -> "ok"
 *   where           the pointer as the stream last reported it  -> "X Y", or "none"
 *                   while the cursor is not on the monitor
 *   grab FILE.ppm   writes the latest frame as a binary PPM     -> "ok WxH"
 *   key KEYSYM      presses and releases the X keysym (a number, 0xff0d is
 *                   Return) for whichever window has the keyboard focus,
 *                   Xwayland's included                         -> "ok"
 *   quit            ends the session and the process            -> "bye"
 *
 * A failed command answers "error MESSAGE". The first line it prints is
 * "ready WxH node N" once a frame has arrived; it exits 1 with a message on
 * stderr when anything on the way does not work, and when mutter closes the
 * session. Mutter ends the session when this process's bus connection goes,
 * which is why it is a process of its own and not a command per step.
 *
 *   mutter_pointer [--connector NAME] [--timeout SECONDS]
 *   mutter_pointer --fd FD --node N [--timeout SECONDS]
 *
 * NAME defaults to Meta-0, the first virtual monitor of mutter --headless.
 * The second form makes no session of its own: it reads node N over the
 * PipeWire connection FD that a portal's OpenPipeWireRemote gave, to see what a
 * portal stream carries; there warp answers an error.
 * Build (no build system needed; it is a test tool):
 *   cc -O2 -Wall -o mutter_pointer mutter_pointer.c screen_stream.c \
 *      $(pkg-config --cflags --libs libpipewire-0.3 gio-2.0)
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gio/gio.h>
#include <glib-unix.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include "screen_stream.h"

#define MUTTER_RD "org.gnome.Mutter.RemoteDesktop"
#define MUTTER_SC "org.gnome.Mutter.ScreenCast"
/* mutter's own cursor modes (not the portal's bit flags): hidden 0, embedded 1, metadata 2 */
#define MUTTER_CURSOR_METADATA 2u

struct frame {
  guint8 *pixels; /* rows of width * 4 bytes, in the negotiated format */
  int width, height;
  enum spa_video_format format;
};

struct state {
  GDBusConnection *bus;
  GMainLoop *loop;
  char *rd_session, *sc_session, *stream_path;
  guint node_id;

  struct screen_stream pw;

  /* Written on PipeWire's thread, read under pw_thread_loop_lock. */
  struct spa_video_info_raw format;
  gboolean have_format;
  struct frame latest;
  gboolean cursor_seen, cursor_in;
  int cursor_x, cursor_y;
  gboolean announced; /* the first frame is in (PipeWire's thread) */
  gboolean ready;     /* "ready" is printed (the main thread) */
  int exit_code;
};

static void fail (const char *what, GError *error)
{
  fprintf (stderr, "mutter_pointer: %s%s%s\n", what, error ? ": " : "", error ? error->message : "");
  exit (1);
}

static GVariant *call (struct state *s, const char *name, const char *path, const char *iface,
                       const char *method, GVariant *args, const char *reply_type, GError **error)
{
  return g_dbus_connection_call_sync (s->bus, name, path, iface, method, args,
                                      reply_type ? G_VARIANT_TYPE (reply_type) : NULL,
                                      G_DBUS_CALL_FLAGS_NONE, 10000, NULL, error);
}

/* ---- PipeWire: the frames and their cursor metadata ---- */

static void on_param_changed (void *data, uint32_t id, const struct spa_pod *param)
{
  struct state *s = data;
  if (param == NULL || id != SPA_PARAM_Format)
    return;
  if (spa_format_video_raw_parse (param, &s->format) < 0)
    return;
  s->have_format = TRUE;
  screen_stream_ask_buffers (&s->pw);
}

static gboolean announce (gpointer data)
{
  struct state *s = data;
  pw_thread_loop_lock (s->pw.loop);
  printf ("ready %dx%d node %u\n", s->latest.width, s->latest.height, s->node_id);
  pw_thread_loop_unlock (s->pw.loop);
  fflush (stdout);
  s->ready = TRUE;
  return G_SOURCE_REMOVE;
}

static void keep_frame (struct state *s, const struct spa_data *d)
{
  const struct spa_chunk *chunk = d->chunk;
  int width = s->format.size.width, height = s->format.size.height;
  size_t row = (size_t) width * 4;
  size_t stride = chunk->stride > 0 ? (size_t) chunk->stride : row;
  /* A chunk of size 0 is a cursor-only update; a short one we cannot read whole. */
  if (d->data == NULL || height == 0 || chunk->size < stride * (height - 1) + row ||
      (size_t) chunk->offset + chunk->size > d->maxsize)
    return;
  if (s->latest.width != width || s->latest.height != height) {
    g_free (s->latest.pixels);
    s->latest.pixels = g_malloc (row * height);
  }
  const guint8 *src = (const guint8 *) d->data + chunk->offset;
  for (int y = 0; y < height; y++)
    memcpy (s->latest.pixels + row * y, src + (size_t) stride * y, row);
  s->latest.width = width;
  s->latest.height = height;
  s->latest.format = s->format.format;
}

static void on_process (void *data)
{
  struct state *s = data;
  struct pw_buffer *pwb;
  while ((pwb = pw_stream_dequeue_buffer (s->pw.stream)) != NULL) {
    struct spa_buffer *buf = pwb->buffer;
    struct spa_meta_header *header = spa_buffer_find_meta_data (buf, SPA_META_Header, sizeof *header);
    struct spa_meta_cursor *cursor = spa_buffer_find_meta_data (buf, SPA_META_Cursor, sizeof *cursor);
    if (cursor) {
      /* id 0: mutter's word that the cursor is not on this monitor */
      s->cursor_in = spa_meta_cursor_is_valid (cursor);
      if (s->cursor_in) {
        s->cursor_x = cursor->position.x;
        s->cursor_y = cursor->position.y;
        s->cursor_seen = TRUE;
      }
    }
    if (s->have_format && buf->n_datas > 0 && !(header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)))
      keep_frame (s, &buf->datas[0]);
    if (!s->announced && s->latest.pixels) {
      s->announced = TRUE;
      g_idle_add (announce, s);
    }
    pw_stream_queue_buffer (s->pw.stream, pwb);
  }
}

static gboolean stream_gone (gpointer data)
{
  struct state *s = data;
  fprintf (stderr, "mutter_pointer: the PipeWire stream failed or ended\n");
  s->exit_code = 1;
  g_main_loop_quit (s->loop);
  return G_SOURCE_REMOVE;
}

static void on_state_changed (void *data, enum pw_stream_state old, enum pw_stream_state state, const char *error)
{
  (void) old;
  if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED)) {
    if (error)
      fprintf (stderr, "mutter_pointer: stream: %s\n", error);
    g_idle_add (stream_gone, data);
  }
}

static const struct pw_stream_events stream_events = {
  PW_VERSION_STREAM_EVENTS,
  .state_changed = on_state_changed,
  .param_changed = on_param_changed,
  .process = on_process,
};

static void connect_stream (struct state *s, int remote_fd)
{
  enum screen_stream_failure failure =
      screen_stream_open (&s->pw, "mutter-pointer", remote_fd, s->node_id, &stream_events, s);
  if (failure == SCREEN_STREAM_NO_LOOP)
    fail ("could not start PipeWire's loop", NULL);
  else if (failure == SCREEN_STREAM_NO_CORE)
    fail ("could not connect to PipeWire (is it running in this XDG_RUNTIME_DIR?)", NULL);
  else if (failure == SCREEN_STREAM_NO_NODE)
    fail ("could not connect to mutter's stream", NULL);
}

/* ---- mutter's session ---- */

static void on_stream_added (GDBusConnection *bus, const char *sender, const char *path, const char *iface,
                             const char *signal, GVariant *params, gpointer data)
{
  struct state *s = data;
  g_variant_get (params, "(u)", &s->node_id);
}

static void on_session_closed (GDBusConnection *bus, const char *sender, const char *path, const char *iface,
                               const char *signal, GVariant *params, gpointer data)
{
  struct state *s = data;
  fprintf (stderr, "mutter_pointer: mutter closed the session\n");
  s->exit_code = 1;
  g_main_loop_quit (s->loop);
}

static gboolean deadline_passed (gpointer data)
{
  (void) data;
  fail ("timed out waiting for mutter's stream and its first frame", NULL);
  return G_SOURCE_REMOVE;
}

static void start_session (struct state *s, const char *connector)
{
  GError *error = NULL;
  GVariant *reply = call (s, MUTTER_RD, "/org/gnome/Mutter/RemoteDesktop", MUTTER_RD, "CreateSession", NULL,
                          "(o)", &error);
  if (!reply)
    fail ("RemoteDesktop.CreateSession", error);
  g_variant_get (reply, "(o)", &s->rd_session);
  g_variant_unref (reply);
  g_dbus_connection_signal_subscribe (s->bus, MUTTER_RD, MUTTER_RD ".Session", "Closed", s->rd_session, NULL,
                                      G_DBUS_SIGNAL_FLAGS_NONE, on_session_closed, s, NULL);

  reply = g_dbus_connection_call_sync (s->bus, MUTTER_RD, s->rd_session, "org.freedesktop.DBus.Properties", "Get",
                                       g_variant_new ("(ss)", MUTTER_RD ".Session", "SessionId"),
                                       G_VARIANT_TYPE ("(v)"), G_DBUS_CALL_FLAGS_NONE, 10000, NULL, &error);
  if (!reply)
    fail ("RemoteDesktop session's SessionId", error);
  GVariant *id;
  g_variant_get (reply, "(v)", &id);
  GVariantBuilder props;
  g_variant_builder_init (&props, G_VARIANT_TYPE ("a{sv}"));
  g_variant_builder_add (&props, "{sv}", "remote-desktop-session-id", id);
  g_variant_unref (reply);

  reply = call (s, MUTTER_SC, "/org/gnome/Mutter/ScreenCast", MUTTER_SC, "CreateSession",
                g_variant_new ("(a{sv})", &props), "(o)", &error);
  if (!reply)
    fail ("ScreenCast.CreateSession", error);
  g_variant_get (reply, "(o)", &s->sc_session);
  g_variant_unref (reply);

  GVariantBuilder record;
  g_variant_builder_init (&record, G_VARIANT_TYPE ("a{sv}"));
  g_variant_builder_add (&record, "{sv}", "cursor-mode", g_variant_new_uint32 (MUTTER_CURSOR_METADATA));
  reply = call (s, MUTTER_SC, s->sc_session, MUTTER_SC ".Session", "RecordMonitor",
                g_variant_new ("(sa{sv})", connector, &record), "(o)", &error);
  if (!reply)
    fail ("ScreenCast.Session.RecordMonitor", error);
  g_variant_get (reply, "(o)", &s->stream_path);
  g_variant_unref (reply);
  g_dbus_connection_signal_subscribe (s->bus, MUTTER_SC, MUTTER_SC ".Stream", "PipeWireStreamAdded",
                                      s->stream_path, NULL, G_DBUS_SIGNAL_FLAGS_NONE, on_stream_added, s, NULL);

  /* The screen-cast session belongs to the remote-desktop one, which starts both. */
  reply = call (s, MUTTER_RD, s->rd_session, MUTTER_RD ".Session", "Start", NULL, NULL, &error);
  if (!reply)
    fail ("RemoteDesktop.Session.Start", error);
  g_variant_unref (reply);
  while (s->node_id == 0)
    g_main_context_iteration (NULL, TRUE);
}

/* ---- the line protocol ---- */

static void write_ppm (struct state *s, const char *file)
{
  pw_thread_loop_lock (s->pw.loop);
  struct frame f = s->latest;
  guint8 *copy = f.pixels ? g_memdup2 (f.pixels, (gsize) f.width * f.height * 4) : NULL;
  pw_thread_loop_unlock (s->pw.loop);
  if (!copy) {
    printf ("error no frame yet\n");
    return;
  }
  FILE *out = fopen (file, "wb");
  if (!out) {
    printf ("error %s: %s\n", file, strerror (errno));
    g_free (copy);
    return;
  }
  /* Where red sits in a pixel of each format asked for; green is always byte 1. */
  int red = (f.format == SPA_VIDEO_FORMAT_RGBx || f.format == SPA_VIDEO_FORMAT_RGBA) ? 0 : 2;
  fprintf (out, "P6\n%d %d\n255\n", f.width, f.height);
  guint8 *rgb = g_malloc ((gsize) f.width * 3);
  for (int y = 0; y < f.height; y++) {
    const guint8 *p = copy + (gsize) y * f.width * 4;
    for (int x = 0; x < f.width; x++) {
      rgb[x * 3] = p[x * 4 + red];
      rgb[x * 3 + 1] = p[x * 4 + 1];
      rgb[x * 3 + 2] = p[x * 4 + 2 - red];
    }
    fwrite (rgb, 3, f.width, out);
  }
  g_free (rgb);
  g_free (copy);
  if (fclose (out) != 0)
    printf ("error %s: %s\n", file, strerror (errno));
  else
    printf ("ok %dx%d\n", f.width, f.height);
}

static void command (struct state *s, char *line)
{
  char word[16] = "", rest[4096] = "";
  double x, y;
  GError *error = NULL;
  sscanf (line, "%15s %4095[^\n]", word, rest);
  if (strcmp (word, "warp") == 0 && !s->rd_session) {
    printf ("error no session of our own to move the pointer through\n");
  } else if (strcmp (word, "warp") == 0 && sscanf (rest, "%lf %lf", &x, &y) == 2) {
    GVariant *reply = call (s, MUTTER_RD, s->rd_session, MUTTER_RD ".Session", "NotifyPointerMotionAbsolute",
                            g_variant_new ("(sdd)", s->stream_path, x, y), NULL, &error);
    if (reply) {
      g_variant_unref (reply);
      printf ("ok\n");
    } else {
      printf ("error %s\n", error->message);
      g_error_free (error);
    }
  } else if (strcmp (word, "key") == 0 && s->rd_session && rest[0]) {
    guint keysym = (guint) strtoul (rest, NULL, 0);
    gboolean ok = TRUE;
    for (int pressed = 1; pressed >= 0 && ok; pressed--) {
      GVariant *reply = call (s, MUTTER_RD, s->rd_session, MUTTER_RD ".Session", "NotifyKeyboardKeysym",
                              g_variant_new ("(ub)", keysym, pressed), NULL, &error);
      if (reply) {
        g_variant_unref (reply);
      } else {
        printf ("error %s\n", error->message);
        g_clear_error (&error);
        ok = FALSE;
      }
    }
    if (ok)
      printf ("ok\n");
  } else if (strcmp (word, "where") == 0) {
    pw_thread_loop_lock (s->pw.loop);
    if (s->cursor_seen && s->cursor_in)
      printf ("%d %d\n", s->cursor_x, s->cursor_y);
    else
      printf ("none\n");
    pw_thread_loop_unlock (s->pw.loop);
  } else if (strcmp (word, "grab") == 0 && rest[0]) {
    write_ppm (s, rest);
  } else if (strcmp (word, "quit") == 0) {
    printf ("bye\n");
    g_main_loop_quit (s->loop);
  } else if (word[0]) {
    printf ("error unknown command: %s\n", line);
  }
  fflush (stdout);
}

static gboolean on_stdin (GIOChannel *channel, GIOCondition condition, gpointer data)
{
  struct state *s = data;
  char *line = NULL;
  GIOStatus status = g_io_channel_read_line (channel, &line, NULL, NULL, NULL);
  if (status == G_IO_STATUS_NORMAL) {
    command (s, line);
    g_free (line);
    return G_SOURCE_CONTINUE;
  }
  if (status == G_IO_STATUS_AGAIN)
    return G_SOURCE_CONTINUE;
  g_main_loop_quit (s->loop); /* end of input: the test is done with us */
  return G_SOURCE_REMOVE;
}

int main (int argc, char **argv)
{
  const char *connector = "Meta-0";
  double timeout = 60;
  int remote_fd = -1;
  guint node = 0;
  for (int i = 1; i < argc; i++) {
    if (strcmp (argv[i], "--connector") == 0 && i + 1 < argc)
      connector = argv[++i];
    else if (strcmp (argv[i], "--fd") == 0 && i + 1 < argc)
      remote_fd = atoi (argv[++i]);
    else if (strcmp (argv[i], "--node") == 0 && i + 1 < argc)
      node = (guint) strtoul (argv[++i], NULL, 10);
    else if (strcmp (argv[i], "--timeout") == 0 && i + 1 < argc)
      timeout = atof (argv[++i]);
    else {
      fprintf (stderr, "usage: mutter_pointer [--connector NAME | --fd FD --node N] [--timeout SECONDS]\n");
      return 2;
    }
  }
  pw_init (&argc, &argv);
  struct state s = { 0 };
  GError *error = NULL;
  s.loop = g_main_loop_new (NULL, FALSE);
  s.bus = g_bus_get_sync (G_BUS_TYPE_SESSION, NULL, &error);
  if (!s.bus)
    fail ("no session bus", error);

  if ((remote_fd >= 0) != (node != 0)) {
    fprintf (stderr, "mutter_pointer: --fd and --node go together\n");
    return 2;
  }
  guint deadline = g_timeout_add ((guint) (timeout * 1000), deadline_passed, &s);
  if (remote_fd >= 0)
    s.node_id = node;
  else
    start_session (&s, connector);
  connect_stream (&s, remote_fd);
  while (!s.ready)
    g_main_context_iteration (NULL, TRUE);
  g_source_remove (deadline);

  GIOChannel *in = g_io_channel_unix_new (0);
  g_io_add_watch (in, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, &s);
  g_main_loop_run (s.loop);

  if (s.rd_session) {
    GVariant *reply = call (&s, MUTTER_RD, s.rd_session, MUTTER_RD ".Session", "Stop", NULL, NULL, NULL);
    if (reply)
      g_variant_unref (reply);
  }
  screen_stream_close (&s.pw);
  return s.exit_code;
}
