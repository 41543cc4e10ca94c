// The test build's additions to the program (see test_build.hpp).
#include "test_build.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace zirvanta {

TestSwitches read_test_switches(int argc, char** argv) {
  TestSwitches switches;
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
  return switches;
}

namespace {

std::string read_test_file(const std::string& file, const std::string& what) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) fatal("the " + what + " " + file + " cannot be read");
  return text.str();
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

}  // namespace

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

std::unique_ptr<zirvanta::platform::Assets> with_bare_page(std::unique_ptr<zirvanta::platform::Assets> app,
                                                          const std::string& dir) {
  return std::make_unique<WithBarePage>(std::move(app), dir);
}

zirvanta::platform::Service bench_page_script(const std::string& file) {
  return {"bench-page-script",
          {read_test_file(file, "page script")},
          [](const std::string&, zirvanta::platform::CommandCall call, const zirvanta::platform::CallScope&,
             zirvanta::platform::ServiceHost&) { call.reply.reject("the benchmark page script has no operations"); }};
}

}  // namespace zirvanta
