// A stand-in for the application core: answers like the real dispatcher does (immediately on
// the caller's thread, or later from a thread of its own) without any store or scan.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

class FakeCore final : public TestCore {
 public:
  explicit FakeCore(app::ShellPort& port) : port_(port) {}
  // Joins every reply thread that `later` started, so no reply can run after the fake is gone; the
  // lock keeps `later` from adding a thread during the joins.
  ~FakeCore() override {
    std::lock_guard lock(mu_);
    for (std::thread& t : threads_) t.join();
  }

  ShellHooks hooks() override {
    ShellHooks h;
    // The lambdas capture `this`, so the hooks must not outlive the fake.
    h.dispatch = [this](std::string_view name, std::string args, app::Responder respond) {
      return dispatch(name, std::move(args), std::move(respond));
    };
    h.close_to_tray = [this] { return close_to_tray_.load(); };
    h.quick_scan = [this] {
      // With the failure flag on, it counts nothing and emits no event.
      if (fail_quick_.load()) return false;
      ++quick_scans_;
      port_.emit("scan://finished", R"({"cancelled":false,"findings":1})");
      return true;
    };
    return h;
  }
  void set_close_to_tray(bool on) override { close_to_tray_ = on; }
  int quick_scans() const override { return quick_scans_.load(); }
  void fail_quick_scan(bool fail) override { fail_quick_ = fail; }
  bool real() const override { return false; }

  // The echo replies with its own args, so the expected reply is the args text itself.
  Call resolving_call() const override {
    const std::string args = R"({"text":"Zürich \"quoted\" <b>","n":[1,2.5,null]})";
    return {"echo", args, args, ""};
  }
  Call failing_call() const override {
    return {"fail", R"({"text":"the store is locked: \"qvn.db\" — try again"})", "",
            "the store is locked: \"qvn.db\" — try again"};
  }

 private:
  // Returns true when the name is handled and false for any other name; "scan_running" answers at
  // once on the caller's thread, the others from a thread of their own.
  bool dispatch(std::string_view name, std::string args, app::Responder respond) {
    if (name == "scan_running") {
      respond(app::Reply{true, "false"});
      return true;
    }
    if (name == "echo") {
      later([args = std::move(args), respond] { respond(app::Reply{true, args}); });
      return true;
    }
    if (name == "big") {
      // A reply of several parts, with multi-byte characters across the part seams.
      later([respond] {
        std::string text;
        for (int i = 0; i < 450000; ++i)
          text += "finding-" + std::to_string(i) + "-\xE2\x82\xAC\xF0\x9F\x94\x91;";
        respond(app::Reply{true, nlohmann::json(text).dump()});
      });
      return true;
    }
    if (name == "fail") {
      later([args = std::move(args), respond] {
        // The reply fails, and its text is the "text" field of the call's args.
        respond(app::Reply{false, nlohmann::json::parse(args).at("text").get<std::string>()});
      });
      return true;
    }
    return false;
  }

  template <class F>
  void later(F f) {
    std::lock_guard lock(mu_);
    threads_.emplace_back(std::move(f));
  }

  // Held by reference, so the port must outlive the fake.
  app::ShellPort& port_;
  std::atomic<bool> close_to_tray_{false};
  std::atomic<bool> fail_quick_{false};
  std::atomic<int> quick_scans_{0};
  std::mutex mu_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<TestCore> make_test_core(app::ShellPort& port) {
  return std::make_unique<FakeCore>(port);
}

}  // namespace qvn::shell::testing
