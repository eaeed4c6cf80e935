/*
 * Starts a private dbus-daemon on a socket in the given folder, then a worker thread that connects
 * to it, exports the FileManager1 interface at its object path, takes the well-known name and
 * records each ShowItems call. The constructor blocks until the worker reports, through the mutex
 * and condition variable, whether setup worked, and ready() reads that result. Calls are
 * dispatched on the worker's own GMainContext, and on_call appends to the list that calls()
 * copies, both under the mutex. The destructor quits the worker's loop through that context, joins
 * the thread and sends SIGTERM to the daemon.
 */
#include "support/fake_file_manager.hpp"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qvn::app::test {

namespace {

// serve() registers node->interfaces[0], so this interface must stay the first one in the XML.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

}  // namespace

// The mutex guards started, ok and calls. The other fields are set before the thread starts or are
// used only by the worker.
struct FakeFileManager::Impl {
  std::string address;
  // Stays 0 when no daemon pid was read, and the destructor signals only a positive pid.
  pid_t daemon = 0;
  std::thread thread;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool started = false;  // the thread has finished setting up, well or not
  bool ok = false;
  std::vector<ShowItems> calls;

  // Runs on the worker's context for every method call on the object. Any method other than
  // ShowItems gets an empty reply and is not recorded.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer user) {
    auto* self = static_cast<Impl*>(user);
    if (std::string_view(method) == "ShowItems") {
      ShowItems call;
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      // "as" yields an iterator that must be freed. "&s" points into parameters, so the strings
      // are copied into call before the variant goes away.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri)) call.uris.emplace_back(uri);
      g_variant_iter_free(uris);
      call.startup_id = startup;
      std::lock_guard lock(self->mutex);
      self->calls.push_back(std::move(call));
    }
    // Every call gets an empty reply, so a caller's synchronous call returns instead of waiting
    // for a timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Each step runs only when the previous one succeeded, so error holds at most the first failure.
  // started is set either way, so the waiting constructor always wakes once the thread runs.
  void serve() {
    // Making the context the thread default binds the connection and its registered object to it,
    // which is the context the loop runs.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    // MESSAGE_BUS_CONNECTION performs the bus handshake that assigns a unique name, which
    // RequestName needs.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(kInterface, &error) : nullptr;
    bool registered = false;
    if (node != nullptr) {
      // Static because the vtable must outlive the registration.
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      registered = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                                     node->interfaces[0], &vtable, this, nullptr,
                                                     &error) != 0;
    }
    if (registered) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      guint32 code = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &code);
        g_variant_unref(reply);
      }
      // A failed call leaves code at 0, which also counts as not owning the name.
      registered = code == 1;  // primary owner
    }
    if (error != nullptr) g_error_free(error);
    {
      std::lock_guard lock(mutex);
      started = true;
      ok = registered;
    }
    changed.notify_all();
    // Blocks until the destructor's quit is dispatched on this context.
    if (registered) g_main_loop_run(loop);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
  }
};

FakeFileManager::FakeFileManager(const std::filesystem::path& folder)
    : impl_(std::make_unique<Impl>()) {
  // For a folder /tmp/x the address is "unix:path=/tmp/x/bus".
  impl_->address = "unix:path=" + (folder / "bus").string();
  const std::string command =
      "dbus-daemon --session --fork --print-pid=1 --address='" + impl_->address + "'";
  // With --fork the daemon detaches, and --print-pid=1 writes its pid to stdout, which is read
  // through the pipe. If nothing is read, no thread starts and ready() stays false.
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return;
  long pid = 0;
  if (std::fscanf(out, "%ld", &pid) == 1) impl_->daemon = static_cast<pid_t>(pid);
  ::pclose(out);
  if (impl_->daemon <= 0) return;

  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
  std::unique_lock lock(impl_->mutex);
  // The predicate covers a notify that arrives before the wait begins.
  impl_->changed.wait(lock, [&] { return impl_->started; });
}

FakeFileManager::~FakeFileManager() {
  if (impl_->thread.joinable()) {
    // Schedules the quit on the worker's context. If the loop never ran, serve() has already
    // returned and the join still completes.
    g_main_context_invoke(
        impl_->context,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        impl_->loop);
    impl_->thread.join();
  }
  if (impl_->loop != nullptr) g_main_loop_unref(impl_->loop);
  if (impl_->context != nullptr) g_main_context_unref(impl_->context);
  if (impl_->daemon > 0) ::kill(impl_->daemon, SIGTERM);
}

bool FakeFileManager::ready() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ok;
}

const std::string& FakeFileManager::address() const { return impl_->address; }

// Returns a copy taken under the lock, so the caller never races with on_call.
std::vector<FakeFileManager::ShowItems> FakeFileManager::calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

}  // namespace qvn::app::test
