#include "shell.hpp"

#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets.hpp"
#include "bridge_protocol.hpp"
#include "qvn/datadir.hpp"

namespace qvn::shell {

namespace {

// Runs `fn` on the main thread at its next turn. Safe from any thread.
void post_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

bool is_app_uri(const char* uri) { return uri && std::string_view(uri).starts_with(kStartUri); }

// A page that stops again within this span of its automatic reload is not reloaded again.
constexpr gint64 kReloadSpanUs = 60 * G_USEC_PER_SEC;
constexpr const char* kReloadedText = "The page stopped unexpectedly and was reloaded.";
constexpr const char* kStoppedText =
    "The page stopped unexpectedly again right after it was reloaded, so it is not reloaded "
    "again.\n\nQuit Quorvane and start it again.";

// Resolves the page's promise `reply` with `text`, made in `context`.
void answer_in(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view text) {
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_bytes_unref(bytes);
}

// The page's promise for one call, answered once on the main thread.
//
// A reply's value is made in the JavaScript context the web engine uses for the page's messages
// at the moment it is sent. The engine copies the value out under that context, and a string of
// any other context is entered into that context's string table in place: once its own context
// frees it, the table holds a freed string, and the engine ends the process later, when it looks
// a string up there or tears that context down.
//
// The engine drops its context after ten seconds idle and makes a new one for the next message,
// and it does not say which one is current. Nothing in this process holds the engine's values
// past the call that hands them over, so a context lives exactly as long as the engine keeps it:
// a reply watches its message's context (its global object, weakly) and is made there while it
// lives. Once it has gone, the reply first has the page evaluate "0", whose result the engine
// makes in its current context, and is made in that result's context at once.
class PendingReply {
 public:
  // `message` is the call's message, as the engine handed it over.
  PendingReply(WebKitWebView* view, JSCValue* message, WebKitScriptMessageReply* reply)
      : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
        engine_(watch_context(message)),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(engine_);
    g_object_unref(view_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Resolves the page's promise with `text`: at once while the message's context lives, else
  // once the engine has made the probe's result. A page that is gone by then takes the refusal
  // instead.
  void send(std::string_view text) {
    if (JSCValue* global = jsc_weak_value_get_value(engine_)) {
      answer_in(reply_, jsc_value_get_context(global), text);
      g_object_unref(global);
      return;
    }
    auto* outgoing = new Outgoing{webkit_script_message_reply_ref(reply_), std::string(text)};
    webkit_web_view_evaluate_javascript(view_, "0", 1, nullptr, nullptr, nullptr,
                                        &PendingReply::on_probe, outgoing);
  }

  void refuse(const char* message) {
    webkit_script_message_reply_return_error_message(reply_, message);
  }

 private:
  struct Outgoing {
    WebKitScriptMessageReply* reply;
    std::string text;
  };

  static JSCWeakValue* watch_context(JSCValue* message) {
    JSCValue* global = jsc_context_get_global_object(jsc_value_get_context(message));
    JSCWeakValue* watch = jsc_weak_value_new(global);
    g_object_unref(global);
    return watch;
  }

  static void on_probe(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Outgoing> outgoing(static_cast<Outgoing*>(data));
    if (JSCValue* probe =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
      answer_in(outgoing->reply, jsc_value_get_context(probe), outgoing->text);
      g_object_unref(probe);
    } else {
      webkit_script_message_reply_return_error_message(outgoing->reply, "the page was closed");
    }
    webkit_script_message_reply_unref(outgoing->reply);
  }

  WebKitWebView* view_;
  JSCWeakValue* engine_;  // the global object of the message's context
  WebKitScriptMessageReply* reply_;
};

// Large replies while the page pulls their parts, within the cap on what is held; main thread
// only. A page that reloads drops what it did not pull.
class LargeReplies {
 public:
  // Answers `pending` with the marker that tells the bridge to pull the parts of `value` (a
  // large reply's value text), or with the error of a reply that cannot be held now.
  void hold(PendingReply& pending, std::string value) {
    pending.send(held_.admit(std::move(value)));
  }

  // Answers one pull; the part is released once sent.
  void pull(PendingReply& pending, std::uint64_t id, std::uint64_t index) {
    const bool sent = held_.pull(id, index, [&](std::string_view part) { pending.send(part); });
    if (!sent) pending.refuse("no such reply part");
  }

  void clear() { held_.clear(); }

 private:
  HeldReplies held_;
};

// Hands one reply from whichever thread answers to the main thread, which alone may touch the
// page's promise. A responder that is dropped unanswered still releases the promise there.
class ReplySlot {
 public:
  ReplySlot(PendingReply* pending, std::weak_ptr<LargeReplies> large)
      : pending_(pending), large_(std::move(large)) {}
  ~ReplySlot() {
    if (PendingReply* left = pending_.exchange(nullptr)) {
      post_to_main([left] { delete left; });
    }
  }
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

  // A large reply's body is held as it is, its value's parts handed out as slices of it; any
  // other reply's envelope is built on the caller's thread. Neither copies a large text, nor
  // costs the main thread more than handing it over.
  void answer(app::Reply reply) {
    PendingReply* pending = pending_.exchange(nullptr);
    if (!pending) return;
    if (reply.ok && reply.body.size() > kReplyPartSize) {
      post_to_main([pending, large = large_, body = std::move(reply.body)]() mutable {
        if (std::shared_ptr<LargeReplies> store = large.lock()) {
          store->hold(*pending, std::move(body));
        } else {
          pending->refuse("the page was closed");
        }
        delete pending;
      });
      return;
    }
    post_to_main([pending, envelope = reply_envelope(reply)] {
      pending->send(envelope);
      delete pending;
    });
  }

 private:
  std::atomic<PendingReply*> pending_;
  std::weak_ptr<LargeReplies> large_;
};

GdkPixbuf* load_app_icon(int size) {
  const EmbeddedAsset* svg = find_asset(embedded_assets(), "/favicon.svg");
  if (!svg) return nullptr;
  Result<std::string> text = unpack_asset(*svg);
  if (!text) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  if (!loader) return nullptr;
  gdk_pixbuf_loader_set_size(loader, size, size);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(text->data()), text->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* got = gdk_pixbuf_loader_get_pixbuf(loader)) icon = GDK_PIXBUF(g_object_ref(got));
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

// The work area of the monitor a new window opens on: the one holding the pointer, where GTK
// centres it, else the primary one, else the first. A display that names no monitor gives room
// for the prescribed size.
WindowSize opening_work_area(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return {kWindowWidth, kWindowHeight};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

}  // namespace

struct Shell::Impl {
  ShellHooks hooks;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* notice = nullptr;        // the bar above the page that says it was reloaded
  GtkWidget* stopped_page = nullptr;  // the plain message shown instead of a failing page
  gint64 last_reload_us = 0;          // when the page was last reloaded after it stopped
  std::string icon_path;              // the image notifications and the tray show; may be empty
  std::shared_ptr<LargeReplies> large_replies = std::make_shared<LargeReplies>();
  bool window_alive = false;
  bool notifications = false;
  bool quitting = false;
  int exit_code = 0;

  // Events waiting for the main thread: one JSON array under construction, built by the
  // emitting threads, so the main thread only hands it over.
  std::mutex events_mu;
  std::string events_batch;
  bool drain_posted = false;
  bool delivery_in_flight = false;  // main thread only
  std::weak_ptr<Impl> self;

  ~Impl() {
    if (window_alive) gtk_widget_destroy(GTK_WIDGET(window));
    if (window) g_object_unref(window);
    if (indicator) g_object_unref(indicator);
    if (menu) g_object_unref(menu);
    if (content) {
      g_signal_handlers_disconnect_by_data(content, this);
      g_object_unref(content);
    }
    if (context) g_object_unref(context);
  }

  // --- the page's calls ---

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<Impl*>(data)->handle_call(message, reply);
    return TRUE;
  }

  void handle_call(JSCValue* message, WebKitScriptMessageReply* reply) {
    auto slot = std::make_shared<ReplySlot>(new PendingReply(view, message, reply), large_replies);
    auto fail = [&](std::string text) { slot->answer(app::Reply{false, std::move(text)}); };
    if (!window_alive || !is_app_uri(webkit_web_view_get_uri(view))) {
      return fail("commands are accepted only from the application's own page");
    }
    if (!jsc_value_is_string(message)) return fail("malformed call");
    char* raw = jsc_value_to_string(message);
    Result<PageCall> call = parse_page_call(raw ? std::string_view(raw) : std::string_view());
    g_free(raw);
    if (!call) return fail(call.error());
    if (call->pull) {
      PendingReply pending(view, message, reply);
      return large_replies->pull(pending, call->part, call->index);
    }

    switch (route_call(call->cmd)) {
      case CallRoute::kProgram: {
        app::Responder respond = [slot](app::Reply r) { slot->answer(std::move(r)); };
        if (!hooks.dispatch || !hooks.dispatch(call->cmd, std::move(call->args_json), respond)) {
          fail(not_found_text(call->cmd));
        }
        return;
      }
      case CallRoute::kDialogOpen:
      case CallRoute::kDialogSave: {
        const bool save = route_call(call->cmd) == CallRoute::kDialogSave;
        Result<DialogRequest> request = parse_dialog_request(call->args_json, save);
        if (!request) return fail(request.error());
        return run_dialog(std::move(request).value(), slot);
      }
      case CallRoute::kRefused:
        return fail(not_allowed_text(call->cmd));
    }
  }

  // --- native dialogs ---

  struct DialogRun {
    DialogRequest request;
    std::shared_ptr<ReplySlot> slot;
  };

  void run_dialog(DialogRequest request, std::shared_ptr<ReplySlot> slot) {
    const GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = !request.title.empty() ? request.title.c_str()
                        : request.save         ? "Save File"
                        : request.directory    ? "Choose Folder"
                                               : "Open File";
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title, window, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    for (const FileFilter& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& ext : f.extensions) {
        // Patterns are case-sensitive: "*.[cC][sS][vV]" takes every spelling of the extension.
        std::string pattern = "*.";
        for (const char c : ext) {
          const char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
          if (lo == up) {
            if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
            pattern += c;
          } else {
            pattern += std::string{'[', lo, up, ']'};
          }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    preset_path(chooser, request);

    auto* run = new DialogRun{std::move(request), std::move(slot)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  static void preset_path(GtkFileChooser* chooser, const DialogRequest& request) {
    if (request.default_path.empty()) return;
    const std::string& path = request.default_path;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
      return;
    }
    if (!request.save) {
      if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_filename(chooser, path.c_str());
      return;
    }
    gchar* base = g_path_get_basename(path.c_str());
    if (g_path_is_absolute(path.c_str())) {
      gchar* dir = g_path_get_dirname(path.c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
      g_free(dir);
    }
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(base);
  }

  static void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* run = static_cast<DialogRun*>(data);
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* n = names; n; n = n->next) paths.emplace_back(static_cast<char*>(n->data));
      g_slist_free_full(names, g_free);
    }
    run->slot->answer(app::Reply{true, dialog_reply_json(run->request, paths)});
    delete run;
    g_object_unref(dialog);
  }

  // --- events ---

  void queue_event(std::string_view name, std::string_view payload_json) {
    std::string entry = event_entry_json(name, payload_json);
    bool post = false;
    {
      std::lock_guard lock(events_mu);
      events_batch += events_batch.empty() ? '[' : ',';
      events_batch += entry;
      if (!drain_posted) post = drain_posted = true;
    }
    if (post) {
      post_to_main([weak = self] {
        if (auto impl = weak.lock()) impl->deliver_events();
      });
    }
  }

  // One batch at a time: while the page works through one, later events gather into the next.
  void deliver_events() {
    std::string batch;
    {
      std::lock_guard lock(events_mu);
      drain_posted = false;
      if (delivery_in_flight || events_batch.empty()) return;
      batch.swap(events_batch);
    }
    batch += ']';
    if (!window_alive) return;
    delivery_in_flight = true;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert_value(&args, "batch", g_variant_new_string(batch.c_str()));
    auto* weak = new std::weak_ptr<Impl>(self);
    webkit_web_view_call_async_javascript_function(
        view, event_delivery_body().data(), static_cast<gssize>(event_delivery_body().size()),
        g_variant_dict_end(&args), nullptr, nullptr, nullptr, on_events_delivered, weak);
  }

  static void on_events_delivered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* weak = static_cast<std::weak_ptr<Impl>*>(data);
    // A page that is gone or not yet ready misses these events: they are fire and forget.
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr)) {
      g_object_unref(value);
    }
    if (auto impl = weak->lock()) {
      impl->delivery_in_flight = false;
      impl->deliver_events();
    }
    delete weak;
  }

  // --- web view policy ---

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_app_uri(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<Impl*>(data)->large_replies->clear();
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer data) {
    static_cast<Impl*>(data)->page_stopped();
  }

  // The page's process ended (a crash, its memory limit, or an end asked for), leaving the view
  // blank. The page is reloaded with a note saying so; when it stops again soon after, a plain
  // message takes its place instead of a reload loop.
  void page_stopped() {
    if (!window_alive || quitting) return;
    const gint64 now = g_get_monotonic_time();
    if (last_reload_us != 0 && now - last_reload_us < kReloadSpanUs) {
      gtk_widget_hide(notice);
      gtk_widget_hide(GTK_WIDGET(view));
      gtk_widget_show(stopped_page);
      return;
    }
    last_reload_us = now;
    gtk_widget_show(notice);
    webkit_web_view_reload(view);
  }

  static void on_notice_response(GtkInfoBar* bar, gint, gpointer) {
    gtk_widget_hide(GTK_WIDGET(bar));
  }

  // The note about a reloaded page (hidden until needed, closed by the user) and the plain
  // message page, around the web view.
  GtkWidget* build_page_area() {
    notice = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(notice), GTK_MESSAGE_WARNING);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(notice), TRUE);
    GtkWidget* note = gtk_label_new(kReloadedText);
    gtk_label_set_line_wrap(GTK_LABEL(note), TRUE);
    gtk_label_set_xalign(GTK_LABEL(note), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(notice))), note);
    gtk_widget_show(note);
    gtk_widget_set_no_show_all(notice, TRUE);
    g_signal_connect(notice, "response", G_CALLBACK(on_notice_response), nullptr);

    stopped_page = gtk_label_new(kStoppedText);
    gtk_label_set_line_wrap(GTK_LABEL(stopped_page), TRUE);
    gtk_label_set_justify(GTK_LABEL(stopped_page), GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(GTK_LABEL(stopped_page), 60);
    gtk_widget_set_no_show_all(stopped_page, TRUE);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "label { color: #e6edf3; font-size: 15px; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(stopped_page),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    GtkWidget* area = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(area), notice, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(area), stopped_page, TRUE, TRUE, 0);
    return area;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    if (!uri || g_strcmp0(g_uri_get_host(uri), "app") != 0) {
      if (uri) g_uri_unref(uri);
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown address");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* response = new WebResponse(serve_request(embedded_assets(), g_uri_get_path(uri)));
    g_uri_unref(uri);
    if (response->status != 200) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, response->body.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      delete response;
      return;
    }
    GBytes* bytes = g_bytes_new_with_free_func(
        response->body.data(), response->body.size(),
        [](gpointer p) { delete static_cast<WebResponse*>(p); }, response);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* answer =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(answer, 200, "OK");
    webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!response->content_security_policy.empty()) {
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  response->content_security_policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // --- window and tray ---

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (!impl->hooks.close_to_tray || !impl->hooks.close_to_tray()) return FALSE;
    // Hidden with no tray icon to bring it back, the window would be lost for good.
    if (impl->tray_visible()) {
      gtk_widget_hide(GTK_WIDGET(impl->window));
    } else {
      gtk_window_iconify(impl->window);
    }
    return TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->window_alive = false;
    if (!impl->quitting) impl->quit(0);
  }

  bool tray_visible() const {
    if (!indicator) return false;
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(indicator), "connected")) return false;
    gboolean connected = FALSE;
    g_object_get(indicator, "connected", &connected, nullptr);
    return connected;
  }

  void quit(int code) {
    if (quitting) return;
    quitting = true;
    exit_code = code;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void menu_item(std::string_view id) {
    if (id == "show") {
      if (!window_alive) return;
      gtk_widget_show(GTK_WIDGET(window));
      gtk_window_deiconify(window);
      gtk_window_present(window);
    } else if (id == "quick") {
      if (!hooks.quick_scan || !hooks.quick_scan()) {
        std::fputs("Quorvane: the quick scan could not be started\n", stderr);
      }
    } else if (id == "quit") {
      quit(0);
    }
  }

  static void on_menu_activate(GtkMenuItem* item, gpointer data) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qvn-id"));
    static_cast<Impl*>(data)->menu_item(id ? id : "");
  }

  void build_tray() {
    menu = gtk_menu_new();
    g_object_ref_sink(menu);
    const std::pair<const char*, const char*> items[] = {
        {"show", "Open Quorvane"}, {"quick", "Quick Scan"}, {"quit", "Quit"}};
    for (const auto& [id, label] : items) {
      GtkWidget* item = gtk_menu_item_new_with_label(label);
      g_object_set_data(G_OBJECT(item), "qvn-id", const_cast<char*>(id));
      g_signal_connect(item, "activate", G_CALLBACK(on_menu_activate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    // The icon goes by its absolute file name. No icon theme folder is set: with one, Ayatana
    // AppIndicator 0.5.92 crashes in a timer of its own when no tray host is present.
    indicator =
        app_indicator_new(kDataDirName, icon_path.empty() ? "security-high" : icon_path.c_str(),
                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(indicator, "Quorvane");
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  }

  Result<Ok> build(const ShellOptions& options) {
    WebKitWebsiteDataManager* data = nullptr;
    if (options.website_data_dir.empty() || !ensure_private_dir(options.website_data_dir)) {
      data = webkit_website_data_manager_new_ephemeral();
    } else {
      const std::string base = options.website_data_dir.string();
      const std::string cache = (options.website_data_dir / "cache").string();
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                             "base-cache-directory", cache.c_str(), nullptr);
    }
    context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "qvn", on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "qvn");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "qvn");

    content = webkit_user_content_manager_new();
    const std::string script(bridge_script());
    const char* const allow[] = {"qvn://app/*", nullptr};
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    g_signal_connect(content, "script-message-with-reply-received", G_CALLBACK(on_message), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, kBridgeChannel, nullptr)) {
      return Err(std::string("cannot register the page bridge"));
    }

    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-developer-extras", FALSE,
                 "javascript-can-open-windows-automatically", FALSE,
                 "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
                 FALSE, "enable-back-forward-navigation-gestures", FALSE, "enable-javascript", TRUE,
                 "enable-html5-local-storage", TRUE, nullptr);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content, "settings", settings,
                                        nullptr));
    g_object_unref(settings);
    const GdkRGBA background{9 / 255.0, 14 / 255.0, 23 / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &background);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref(window);
    window_alive = true;
    gtk_window_set_title(window, kWindowTitle);
    const WindowSize size = opening_size({kWindowWidth, kWindowHeight}, {kMinWidth, kMinHeight},
                                         opening_work_area(GTK_WIDGET(window)));
    gtk_window_set_default_size(window, size.width, size.height);
    GdkGeometry minimum{};
    minimum.min_width = kMinWidth;
    minimum.min_height = kMinHeight;
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #090e17; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    if (GdkPixbuf* icon = load_app_icon(128)) {
      gtk_window_set_icon(window, icon);
      if (!options.icon_dir.empty() && ensure_private_dir(options.icon_dir)) {
        const std::string path = (options.icon_dir / "quorvane.png").string();
        GdkPixbuf* small = gdk_pixbuf_scale_simple(icon, 64, 64, GDK_INTERP_BILINEAR);
        if (small && gdk_pixbuf_save(small, path.c_str(), "png", nullptr, nullptr)) {
          icon_path = path;
        }
        if (small) g_object_unref(small);
      }
      g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window), build_page_area());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

    notifications = notify_is_initted() || notify_init("Quorvane");
    if (options.tray) build_tray();
    return Ok{};
  }

  void show_notification(const std::string& title, const std::string& body) {
    if (!notifications) return;
    NotifyNotification* n = notify_notification_new(
        title.c_str(), body.c_str(), icon_path.empty() ? nullptr : icon_path.c_str());
    notify_notification_show(n, nullptr);
    g_object_unref(n);
  }
};

Shell::Shell(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shell::~Shell() = default;

Result<std::unique_ptr<Shell>> Shell::create(const ShellOptions& options) {
  auto impl = std::make_shared<Impl>();
  impl->self = impl;
  if (Result<Ok> built = impl->build(options); !built) return Err(built.error());
  return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

void Shell::start(ShellHooks hooks) {
  impl_->hooks = std::move(hooks);
  webkit_web_view_load_uri(impl_->view, kStartUri);
  gtk_widget_show_all(GTK_WIDGET(impl_->window));
}

void Shell::emit(std::string_view name, std::string payload_json) {
  impl_->queue_event(name, payload_json);
}

void Shell::notify(std::string_view title, std::string_view body) {
  post_to_main([weak = std::weak_ptr<Impl>(impl_), t = std::string(title), b = std::string(body)] {
    if (auto impl = weak.lock()) impl->show_notification(t, b);
  });
}

int Shell::run() {
  if (!impl_->quitting) gtk_main();
  return impl_->exit_code;
}

void Shell::quit(int code) { impl_->quit(code); }

void Shell::close_window() {
  if (!impl_->window_alive) return;
  impl_->quitting = true;
  gtk_widget_destroy(GTK_WIDGET(impl_->window));
  // Let the web view tell its processes to end and write what they hold.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}
void Shell::activate_menu_item(std::string_view id) { impl_->menu_item(id); }
void Shell::request_close() {
  if (impl_->window_alive) gtk_window_close(impl_->window);
}
bool Shell::tray_visible() const { return impl_->tray_visible(); }
GtkWindow* Shell::window() const { return impl_->window; }
WebKitWebView* Shell::view() const { return impl_->view; }

int run_application(const ShellOptions& options,
                    const std::function<ShellHooks(app::ShellPort&)>& wire) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("Quorvane failed to start: cannot open the display (no graphical session)\n",
               stderr);
    return 1;
  }
  Result<std::unique_ptr<Shell>> shell = Shell::create(options);
  if (!shell) {
    std::fprintf(stderr, "Quorvane failed to start: %s\n", shell.error().c_str());
    return 1;
  }
  // The shell stays in memory until the process ends: a scan or command thread that outlives
  // the main loop may still emit through it, and finds the window gone.
  Shell& s = *std::move(shell).value().release();
  s.start(wire(s));
  const int code = s.run();
  s.close_window();
  return code;
}

}  // namespace qvn::shell
