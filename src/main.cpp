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

#include "command/sleeper.hpp"
#include "config/app_config.hpp"
#include "config/embedded_assets.hpp"
#include "credentials/secret_service_store.hpp"
#include "dispatch/dispatch.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "platform/app.hpp"
#include "platform/services/services.hpp"
#include "test_build.hpp"
#ifdef ZIRVANTA_TEST_BUILD
#include <chrono>
#include <thread>

#include "platform/tasks.hpp"
#endif

namespace zirvanta {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "zirvanta: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace zirvanta

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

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
  platform::prepare_web_process_environment();  // before any thread too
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
  if (!switches.bare_page_dir.empty()) page_assets = with_bare_page(std::move(page_assets), switches.bare_page_dir);
#endif
  ContextJob job{std::move(page_assets), switches.fail_context, {}};

  // Building the context runs the generated capability code (one function that grows with every
  // grant) and std::regex (which recurses). On a thread of its own it has 8 MiB of stack whatever
  // the main thread was given (ulimit -s; 1 MiB on Windows), so a larger capability cannot
  // overflow at start; the main thread only waits for it.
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
