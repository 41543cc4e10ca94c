#pragma once
// What a test build adds to the program: the switches tests and benchmarks start it with, fake
// provider origins, a bare page served beside the app's and a benchmark's page probes. Built
// into test builds only (test_build.cpp); the shipped program reads no arguments.
#include <memory>
#include <string>

#include "net/endpoints.hpp"
#include "platform/app.hpp"
#ifdef ZIRVANTA_TEST_BUILD
#include "platform/services/test_hooks.hpp"
#endif

namespace zirvanta {

/// Ends the program with exit code 101 (main.cpp).
[[noreturn]] void fatal(const std::string& message);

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

#ifdef ZIRVANTA_TEST_BUILD
TestSwitches read_test_switches(int argc, char** argv);

zirvanta::net::ProviderEndpoints read_test_provider_origins(const std::string& file);
zirvanta::platform::Service test_provider_origins_script(const zirvanta::net::ProviderEndpoints& endpoints);
/// The app's assets, with the files of the folder `dir` served under /bare/.
std::unique_ptr<zirvanta::platform::Assets> with_bare_page(std::unique_ptr<zirvanta::platform::Assets> app,
                                                          const std::string& dir);
zirvanta::platform::Service bench_page_script(const std::string& file);
#else
inline TestSwitches read_test_switches(int, char**) { return {}; }
#endif

}  // namespace zirvanta
