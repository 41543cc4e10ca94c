// The program's entry: the platform services in their fixed order, the command dispatch, the
// application context built on its own thread, then the event loop until the window closes.
#include <curl/curl.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "config/app_config.hpp"
#include "config/embedded_assets.hpp"
#include "credentials/secret_service_store.hpp"
#include "dispatch/dispatch.hpp"
#include "dispatch/sleeper.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "platform/app.hpp"
#include "platform/services/services.hpp"
#ifdef ZIRVANTA_TEST_BUILD
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/services/test_hooks.hpp"
#include "platform/tasks.hpp"
#endif

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "zirvanta: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

struct TestSwitches {
  bool automation = false;
  bool fail_context = false;
  bool close_while_busy = false;
  bool report_first_paint = false;
  bool unique = false;
  bool no_web_extension = false;
#ifdef ZIRVANTA_TEST_BUILD
  zirvanta::platform::test_hooks::Settings hooks;
  std::string provider_origins_file;
  std::string bare_page_dir;
  long stall_seconds = 0;  // 0: the transport's own
  std::string page_script_file;
#endif
};

TestSwitches read_test_switches([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  TestSwitches switches;
#ifdef ZIRVANTA_TEST_BUILD
  // Test builds only; the shipped program reads no arguments.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") switches.automation = true;
    if (arg == "--test-fail-context") switches.fail_context = true;
    if (arg == "--test-close-while-busy") switches.close_while_busy = true;
    if (arg == "--bench-first-paint") switches.report_first_paint = true;
    if (arg == "--test-unique") switches.unique = true;
    // Bytes answers take the app scheme's token fetch, as when the web process has no extension.
    if (arg == "--test-no-web-extension") switches.no_web_extension = true;
    // Native dialogs answered from a file, and desktop hand-overs recorded instead of made.
    if (arg.rfind("--test-dialog-answers=", 0) == 0) switches.hooks.answers_file = arg.substr(22);
    if (arg.rfind("--test-record=", 0) == 0) switches.hooks.record_file = arg.substr(14);
    // Provider origins of fake servers, as a JSON object (see net::override_endpoints).
    if (arg.rfind("--test-provider-origins=", 0) == 0) switches.provider_origins_file = arg.substr(24);
    // A built page served under /bare/, for benchmarks that compare the app with it.
    if (arg.rfind("--bench-bare-page=", 0) == 0) switches.bare_page_dir = arg.substr(18);
    // A provider that stops sending gives up after this many seconds instead of minutes.
    if (arg.rfind("--test-stall-seconds=", 0) == 0) switches.stall_seconds = std::atol(std::string(arg.substr(21)).c_str());
    // A benchmark's probes, run in every page before the page's own scripts.
    if (arg.rfind("--bench-page-script=", 0) == 0) switches.page_script_file = arg.substr(20);
  }
  zirvanta::platform::test_hooks::configure(switches.hooks);
#endif
  return switches;
}

#ifdef ZIRVANTA_TEST_BUILD
std::string read_test_file(const std::string& file, const std::string& what) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) fatal("the " + what + " " + file + " cannot be read");
  return text.str();
}

zirvanta::net::ProviderEndpoints read_test_provider_origins(const std::string& file) {
  auto endpoints = zirvanta::net::override_endpoints({}, read_test_file(file, "provider origins file"));
  if (!endpoints) fatal("the provider origins file " + file + ": " + endpoints.error());
  return *endpoints;
}

// The page's own requests to provider origins read them from here in a test build; a shipped
// page never finds this global and uses its built-in origins.
zirvanta::platform::Service test_provider_origins_script(const zirvanta::net::ProviderEndpoints& endpoints) {
  return {"test-provider-origins",
          {"window.__ZIRVANTA_TEST_ORIGINS__ = Object.freeze(" + zirvanta::net::endpoints_json(endpoints) + ");"},
          [](const std::string&, zirvanta::platform::CommandCall call, const zirvanta::platform::CallScope&,
             zirvanta::platform::ServiceHost&) {
            call.reply.reject("the test provider origins have no operations");
          }};
}

// The embedded assets, with the files of one folder read at start and served under /bare/.
class WithBarePage final : public zirvanta::platform::Assets {
 public:
  WithBarePage(std::unique_ptr<zirvanta::platform::Assets> app, const std::string& dir) : app_(std::move(app)) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      files_["/bare/" + fs::relative(it->path(), dir).generic_string()] = std::move(bytes);
    }
    if (error || files_.empty()) fatal("the bare page folder " + dir + " cannot be read");
  }

  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
    if (!path.starts_with("/bare/")) return app_->get(path);
    auto found = files_.find(std::string(path));
    if (found == files_.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::pair<std::string_view, std::string_view>> list() const override { return app_->list(); }
  std::vector<std::string> csp_hashes(std::string_view html_path) const override { return app_->csp_hashes(html_path); }

 private:
  std::unique_ptr<zirvanta::platform::Assets> app_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
};

zirvanta::platform::Service bench_page_script(const std::string& file) {
  return {"bench-page-script",
          {read_test_file(file, "page script")},
          [](const std::string&, zirvanta::platform::CommandCall call, const zirvanta::platform::CallScope&,
             zirvanta::platform::ServiceHost&) { call.reply.reject("the benchmark page script has no operations"); }};
}
#endif

struct ContextJob {
  std::unique_ptr<zirvanta::platform::Assets> assets;
  bool fail = false;
  std::optional<zirvanta::Result<zirvanta::platform::AppContext>> result;
};

void* build_context_on_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    if (job->fail) {
      job->result.emplace(zirvanta::Error{"context creation was made to fail"});
    } else {
      job->result.emplace(zirvanta::build_app_context(std::move(job->assets)));
    }
  } catch (const std::exception& error) {
    job->result.emplace(zirvanta::Error{error.what()});
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zirvanta;
  std::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);  // once, before any thread
  const TestSwitches switches = read_test_switches(argc, argv);

  net::ProviderEndpoints endpoints;  // compiled in; only a test build can replace them
#ifdef ZIRVANTA_TEST_BUILD
  if (!switches.provider_origins_file.empty()) endpoints = read_test_provider_origins(switches.provider_origins_file);
#endif

  platform::RunOptions options;
#ifdef ZIRVANTA_TEST_BUILD
  options.unique = switches.unique;  // parallel test instances never hand over to each other
  options.automation = switches.automation;
  if (switches.close_while_busy) options.close_after_ms = 1500;
  options.report_first_paint = switches.report_first_paint;
  options.web_extension = !switches.no_web_extension;
  options.bare_echo_handler = true;
#endif
#ifdef ZIRVANTA_DEV_BUILD
  options.use_dev_server = true;
#endif

  // What the commands may use.
  Services services;
  net::CurlTransportOptions transport;
#ifdef ZIRVANTA_TEST_BUILD
  if (switches.stall_seconds > 0) transport.stall_seconds = switches.stall_seconds;
#endif
  services.http = net::make_curl_transport(transport);
  services.endpoints = endpoints;
  services.sleeper = make_app_sleeper();
  services.credentials = credentials::make_secret_service_store();  // the desktop keyring
  const Dispatcher dispatcher(std::move(services));
  // Polls waiting inside a command end as soon as the window has closed.
  options.before_exit = &interrupt_app_sleepers;

  platform::AppBuilder builder = platform::AppBuilder()
                                     .plugin(platform::services::opener(true))
                                     .plugin(platform::services::shell())
                                     .plugin(platform::services::http())
                                     .plugin(platform::services::dialog())
                                     .plugin(platform::services::fs())
                                     .plugin(platform::services::store())
                                     .invoke_handler(std::ref(dispatcher))
                                     .options(options);
#ifdef ZIRVANTA_TEST_BUILD
  if (!switches.provider_origins_file.empty()) builder = std::move(builder).plugin(test_provider_origins_script(endpoints));
  if (!switches.page_script_file.empty()) builder = std::move(builder).plugin(bench_page_script(switches.page_script_file));
#endif

  std::unique_ptr<platform::Assets> page_assets = std::make_unique<assets::EmbeddedAssets>(assets::generated_table());
#ifdef ZIRVANTA_TEST_BUILD
  if (!switches.bare_page_dir.empty()) page_assets = std::make_unique<WithBarePage>(std::move(page_assets), switches.bare_page_dir);
#endif
  ContextJob job{std::move(page_assets), switches.fail_context, {}};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, &build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started));
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    fatal("the generated application context failed during its creation" +
          (job.result ? ": " + job.result->error() : std::string()));
  }

#ifdef ZIRVANTA_TEST_BUILD
  if (switches.close_while_busy) {
    platform::spawn_task([] { std::this_thread::sleep_for(std::chrono::hours(1)); });
  }
#endif

  Error error = std::move(builder).run(std::move(job.result->value()));
  fatal("running the application failed: " + error.text);
}
