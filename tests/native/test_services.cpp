// The platform services without a window: what each answers, and the file write's safety.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "call_recorder.hpp"
#include "platform/gobject_ptr.hpp"
#include "config/permissions.hpp"
#include "platform/page_scripts.hpp"
#include "platform/protocol.hpp"
#include "platform/service_host.hpp"
#include "platform/service_router.hpp"
#include "platform/services/ask_once.hpp"
#include "platform/services/dialog_options.hpp"
#include "platform/services/dropped_files.hpp"
#include "platform/services/file_write.hpp"
#include "platform/services/paths.hpp"
#include "platform/services/resources.hpp"
#include "platform/services/services.hpp"
#include "platform/services/system_handler.hpp"
#include "platform/services/test_hooks.hpp"

using namespace zirvanta;
using platform::GCharPtr;
using platform::services::WritablePaths;
using test_support::Outcome;
using test_support::Recorder;
namespace fs = std::filesystem;

namespace {

// Sends calls to the platform services with no window present and compares their answers. The
// fixture's call builds the full command name, asks the host's authority for a scope, hands both
// to the service and waits for the recorded reply. This host supplies fixed app details, a null
// window, listener numbers and a recorder for emitted events. Launches of the system handler are
// written to a record file in a fresh folder, so tests can read what would have been opened.
// Several services share a table or path list with the test, which is how one call affects a later
// one.
class FakeHost : public platform::ServiceHost {
 public:
  // The core query test expects these exact texts back from the app service, so the two must be
  // changed together. The authority is the program's own, so scopes in these tests come from the
  // compiled-in permissions.
  FakeHost() {
    context_.config.product_name = "Zirvanta";
    context_.config.version = "0.1.1";
    context_.config.identifier = "com.tessik.Zirvanta";
    context_.authority = permission_authority();
  }
  const platform::AppContext& context() const override { return context_; }
  GtkWindow* window() const override { return nullptr; }
  unsigned listen(const std::string&, unsigned) override { return ++listeners_; }
  void unlisten(const std::string&, unsigned) override {}
  std::shared_ptr<platform::EventSink> events() override { return events_; }

  std::shared_ptr<test_support::RecordingEvents> events_ = std::make_shared<test_support::RecordingEvents>();

 private:
  platform::AppContext context_;
  unsigned listeners_ = 0;
};

// A missing file reads as an empty string and not as an error, so tests that care about absence
// ask the file system separately. Binary mode keeps the comparison byte for byte.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A fresh folder, and the test record of system-handler launches.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/zirvanta-services-XXXXXX";
    folder_ = mkdtemp(pattern);
    record_ = folder_ / "record.jsonl";
    // The record file lies inside the fresh folder, so the folder must exist before the hooks are
    // pointed at it. Each test then starts with no launches recorded.
    platform::test_hooks::configure({"", record_.string()});
  }
  void TearDown() override {
    // The hooks are reset before the folder goes away, so they no longer name a record file that
    // has been deleted.
    platform::test_hooks::configure({});
    fs::remove_all(folder_);
  }

  // Arguments travel as JSON unless a body is given; path and options for a file write go in the
  // headers beside it. Even an empty body marks the payload as bytes, since the test is whether
  // the optional is set.
  Outcome call(const platform::Service& service, const std::string& operation, nlohmann::json args,
               std::map<std::string, std::string> headers = {}, std::optional<std::string> body = std::nullopt) {
    auto recorder = std::make_shared<Recorder>();
    platform::CommandCall c = test_support::make_call("plugin:" + service.name + "|" + operation, std::move(args), recorder);
    c.headers = std::move(headers);
    if (body) {
      c.payload.is_bytes = true;
      c.payload.bytes.assign(body->begin(), body->end());
    }
    // A command the authority refuses still goes to the service, with an empty scope, which the
    // real router would not do. That is how an ungranted operation such as dialog ask can be seen
    // giving its own unsupported answer. The scope must be worked out before the call is moved
    // into handle on the next line.
    const platform::CallScope scope = host_.context().authority.check(c.name, {c.window_label, c.origin, c.top_frame}).value_or(platform::CallScope{});
    service.handle(operation, std::move(c), scope, host_);
    // If no reply arrives, the test gets a failed outcome with a text that no expectation uses, so
    // silence cannot pass for a refusal whose text is checked.
    return recorder->wait().value_or(Outcome{false, "<no answer>"});
  }

  // The record holds one JSON object per line. If nothing was launched and the file does not
  // exist, the loop ends at once and the list is empty, which the refusal checks rely on.
  std::vector<nlohmann::json> launches() {
    std::vector<nlohmann::json> out;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  FakeHost host_;
  fs::path folder_;
  fs::path record_;
};

}  // namespace

TEST_F(Services, OpenerOpensOnlyScopedUrlsThroughTheSystemHandler) {
  const platform::Service opener = platform::services::opener(true);
  struct Case {
    std::string url;
    std::optional<std::string> refusal;  // nothing: opened
  };
  // Refusals come in two stages with different texts. The file, javascript and ftp rows fail the
  // scope. The last two rows match the https pattern, because a star accepts spaces and even
  // nothing at all, and are then refused because they do not form a usable address.
  const Case cases[] = {
      {"https://example.com/a?b=c", std::nullopt},
      {"http://example.com/", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"tel:+15551234", std::nullopt},
      {"https://ollama.com/download", std::nullopt},
      {"file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", "Not allowed to open url javascript:alert(1)"},
      {"ftp://example.com/", "Not allowed to open url ftp://example.com/"},
      {"https://exa mple.com/; rm -rf ~", "The address https://exa mple.com/; rm -rf ~ is not one the system handler may open."},
      {"https://", "The address https:// is not one the system handler may open."},
  };
  for (const Case& c : cases) {
    Outcome outcome = call(opener, "open_url", {{"url", c.url}});
    EXPECT_EQ(outcome.ok, !c.refusal) << c.url << ": " << outcome.text;
    if (c.refusal) {
      EXPECT_EQ(outcome.text, *c.refusal);
    }
  }
  std::vector<nlohmann::json> opened = launches();
  // Five rows carry no refusal, so five records show that each was launched once and that the
  // refused ones left no trace.
  ASSERT_EQ(opened.size(), 5u);
  EXPECT_EQ(opened[0], (nlohmann::json{{"launch", "https://example.com/a?b=c"}, {"by", "opener"}}));
  // The address alone would be opened; naming a program to open it with is what gets the call
  // refused.
  EXPECT_FALSE(call(opener, "open_url", {{"url", "https://example.com/"}, {"with", "firefox"}}).ok);
  EXPECT_EQ(call(opener, "reveal_item_in_dir", {{"path", "/tmp"}}).text,
            "plugin:opener|reveal_item_in_dir is not supported on this platform");
}

TEST_F(Services, ShellOpensOnlyWhatItsPatternAllows) {
  const platform::Service shell = platform::services::shell();
  struct Case {
    std::string path;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/x", true}, {"http://a.b", true},     {"mailto:me@x.y", true}, {"tel:5551234", true},
      {"https://", false},             {"file:///etc/hosts", false}, {"/usr/bin/xterm", false}, {"mailto:", false},
      {"https://-x", false},           {"xdg-open https://a", false},
  };
  for (const Case& c : cases) {
    // The rule and the service are asked separately about the same text, so a service that stopped
    // consulting its rule would show up as a mismatch.
    EXPECT_EQ(platform::services::shell_may_open(c.path), c.opened) << c.path;
    EXPECT_EQ(call(shell, "open", {{"path", c.path}}).ok, c.opened) << c.path;
  }
  for (const nlohmann::json& launch : launches()) EXPECT_EQ(launch["by"], "shell");
  EXPECT_EQ(call(shell, "execute", {{"program", "sh"}}).text, "plugin:shell|execute is not supported on this platform");
}

TEST_F(Services, HttpFetchRefusesEveryUrl) {
  const platform::Service http = platform::services::http();
  // The compiled-in capability gives fetch no allowed address, so even the app's own origin and a
  // local server are refused. The address sits inside clientConfig, and the call after the loop
  // shows that leaving that object out also fails.
  for (const char* url : {"https://example.com/", "http://127.0.0.1:11434/api/tags", "app://localhost/"}) {
    Outcome outcome = call(http, "fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}}}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, std::string("url not allowed on the configured scope: ") + url);
  }
  EXPECT_FALSE(call(http, "fetch", nlohmann::json::object()).ok);
}

TEST_F(Services, FsWritesExactlyTheBodyOnlyToADialogChosenPath) {
  auto writable = std::make_shared<WritablePaths>();
  const platform::Service service = platform::services::fs(writable);
  // The space and the percent sign are there to test decoding. The percent sign is sent as %25 and
  // has to be decoded exactly once to match the chosen path again.
  const fs::path chosen = folder_ / "my canvas %.plinthar.json";
  const fs::path other = folder_ / "other.json";
  // The path is added after the service was built, and the service must see it because both hold
  // the same shared list. A copy taken at construction would refuse the write.
  writable->add(chosen.string());
  const std::string body = "{\n  \"title\": \"Grüße ✓\"\n}";
  // Percent-encodes what is not a letter, digit or one of four marks. A space is 0x20, so the high
  // half gives 2 and the low half 0, making %20. Reading the path as unsigned char matters: a
  // negative value from a non-ASCII byte would be invalid for isalnum and would index before the
  // digit table.
  auto encode = [](const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
      if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') out += static_cast<char>(c);
      else out += "%" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    }
    return out;
  };

  Outcome written = call(service, "write_text_file", nlohmann::json::object(),
                         {{"path", encode(chosen.string())}, {"options", "{}"}}, body);
  EXPECT_TRUE(written.ok) << written.text;
  EXPECT_EQ(written.text, "null");
  EXPECT_EQ(read_file(chosen), body);

  Outcome refused = call(service, "write_text_file", nlohmann::json::object(), {{"path", encode(other.string())}}, body);
  EXPECT_FALSE(refused.ok);
  // The refusal shows the path as decoded, not as it was sent in the header. The scope allows both
  // files, so the list of chosen paths is what tells them apart.
  EXPECT_EQ(refused.text, "Not allowed to write path " + other.string() + ": it was not chosen in a save dialog");
  EXPECT_FALSE(fs::exists(other));

  struct Bad {
    std::map<std::string, std::string> headers;
    std::optional<std::string> body;
  };
  // The last row leads to the same file by way of a dot folder, yet it is refused: chosen paths
  // are compared as text, not by the file they reach.
  const Bad bad[] = {
      {{{"path", encode(chosen.string())}}, std::nullopt},                       // arguments instead of a body
      {{}, body},                                                                // no path
      {{{"path", "relative.json"}}, body},                                       // not absolute
      {{{"path", encode(chosen.string()) + "%00x"}}, body},                      // an escaped NUL
      {{{"path", encode(chosen.string())}, {"options", "[1,2"}}, body},          // options not JSON
      {{{"path", encode(folder_.string() + "/./my canvas %.plinthar.json")}}, body},  // not the chosen spelling
  };
  for (const Bad& b : bad) EXPECT_FALSE(call(service, "write_text_file", nlohmann::json::object(), b.headers, b.body).ok);
  // After the refused calls the file still holds the first body, so none of them emptied or
  // rewrote it before failing.
  EXPECT_EQ(read_file(chosen), body);

  // Choosing a path in a save dialog grants writing and nothing else. Reading, listing or even
  // asking whether that same file exists is still refused.
  for (const char* operation : {"read_text_file", "read_file", "exists", "read_dir", "mkdir"}) {
    Outcome read = call(service, operation, {{"path", chosen.string()}});
    EXPECT_FALSE(read.ok) << operation;
    EXPECT_EQ(read.text, "Not allowed to access path " + chosen.string()) << operation;
  }
}

TEST_F(Services, AFailedWriteLeavesTheOldFileWhole) {
  const fs::path target = folder_ / "canvas.json";
  const std::string old_text = "the old canvas";
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the mode is changed and the failing write begins.
  std::ofstream(target) << old_text;
  ::chmod(target.c_str(), 0640);

  // The file-size limit makes the write itself fail part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tight = saved;
  // The limit lies far below the 100000 bytes to be written, so the write runs into it after 4096
  // at most. With the signal ignored, the system reports this as an error instead of ending the
  // process.
  tight.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &tight);
  auto failed = platform::services::write_file_atomically(target, std::vector<std::uint8_t>(100000, 'x'), {});
  // The limit covers the whole process, so it is lifted before the first assertion. A failed
  // assertion could otherwise return early and leave later tests unable to write larger files.
  setrlimit(RLIMIT_FSIZE, &saved);

  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find(target.string()), std::string::npos) << failed.error();
  EXPECT_EQ(read_file(target), old_text);
  std::vector<fs::path> left;
  // The listing includes hidden names, so a leftover temporary file would show up under any name.
  // The launch record does not appear because nothing was launched in this test.
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"canvas.json"}) << "no temporary file is left behind";

  // A write that works replaces the contents and keeps the file's permissions.
  ASSERT_TRUE(platform::services::write_file_atomically(target, {'n', 'e', 'w'}, {}).ok());
  EXPECT_EQ(read_file(target), "new");
  // A file put in place of the old one would bring its own mode, so the 0640 set earlier has to be
  // carried over to it.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
}

TEST_F(Services, AtomicWriteFollowsLinksAndHonoursItsOptions) {
  const fs::path real = folder_ / "real.json";
  const fs::path link = folder_ / "link.json";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  // The link has to be resolved before the new file takes its place. Replacing the link's own name
  // would leave a regular file there and the old text in the real file, which the next two checks
  // would catch.
  ASSERT_TRUE(platform::services::write_file_atomically(link, {'a', 'b'}, {}).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real), "ab");

  // Appending starts from the ab written through the link, so adding c gives abc. Without the
  // option the result would be c alone.
  ASSERT_TRUE(platform::services::write_file_atomically(real, {'c'}, {.append = true, .create = true}).ok());
  EXPECT_EQ(read_file(real), "abc");
  EXPECT_FALSE(platform::services::write_file_atomically(folder_ / "missing.json", {'x'}, {.append = false, .create = false}).ok());
  EXPECT_FALSE(fs::exists(folder_ / "missing.json"));
  // A missing parent folder is an error and is not created, and in the next line a folder as the
  // target is refused as well.
  EXPECT_FALSE(platform::services::write_file_atomically(folder_ / "no-such-folder" / "x.json", {'x'}, {}).ok());
  EXPECT_FALSE(platform::services::write_file_atomically(folder_, {'x'}, {}).ok());
}

TEST_F(Services, DownloadNamesNeverTakeAnExistingFile) {
  std::ofstream(folder_ / "canvas.plinthar.json") << "1";
  std::ofstream(folder_ / "canvas (1).plinthar.json") << "2";
  std::ofstream(folder_ / "notes") << "3";
  // This link points at nothing, so a plain existence test, which follows links, would call the
  // name free. It still has to count as taken, or a download could be written through the link to
  // wherever it points.
  fs::create_symlink(folder_ / "nowhere", folder_ / "dangling.txt");
  const std::string f = folder_.string();
  struct Case {
    const char* suggested;
    std::string expected;
  };
  // The number goes before the first dot, so the double extension survives; with the plain name
  // and number 1 taken, the result is canvas (2).plinthar.json. A suggestion contributes just its
  // last path part, so ../../etc/passwd becomes passwd inside the folder. Empty text and two dots
  // give no usable name and become download, and .hidden gets that word placed before its dot.
  const Case cases[] = {
      {"canvas.plinthar.json", f + "/canvas (2).plinthar.json"},
      {"fresh.json", f + "/fresh.json"},
      {"notes", f + "/notes (1)"},
      {"dangling.txt", f + "/dangling (1).txt"},
      {"../../etc/passwd", f + "/passwd"},
      {"", f + "/download"},
      {"..", f + "/download"},
      {".hidden", f + "/download.hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::services::free_download_path(f, c.suggested), c.expected) << c.suggested;
}

TEST_F(Services, DialogOptionsBecomeWhatTheChooserProposes) {
  using Mode = platform::services::FileChoice::Mode;
  const std::string downloads = "/home/user/Downloads";
  const std::string existing = folder_.string();
  struct Case {
    nlohmann::json options;
    bool save;
    Mode mode;
    std::string folder, name, file;
  };
  // For saving, a bare name goes with the downloads folder, a path to an existing folder becomes
  // the folder with no name, and another full path is split into folder and name. For opening, the
  // downloads folder is not proposed: the folder stays empty unless the options name one, and a
  // file path is kept whole even though a.json was not created here.
  const Case cases[] = {
      {{{"defaultPath", "My Canvas.plinthar.json"}}, true, Mode::save, downloads, "My Canvas.plinthar.json", ""},
      {{{"defaultPath", existing + "/My Canvas.plinthar.json"}}, true, Mode::save, existing, "My Canvas.plinthar.json", ""},
      {{{"defaultPath", existing}}, true, Mode::save, existing, "", ""},
      {nlohmann::json::object(), true, Mode::save, downloads, "", ""},
      {{{"directory", true}, {"multiple", false}, {"title", "Choose default export folder"}}, false, Mode::open_folder, "", "", ""},
      {{{"directory", true}, {"defaultPath", existing}}, false, Mode::open_folder, existing, "", ""},
      {{{"defaultPath", existing + "/a.json"}}, false, Mode::open_file, "", "", existing + "/a.json"},
  };
  for (const Case& c : cases) {
    auto choice = platform::services::file_choice(c.options, c.save, downloads);
    // The options are checked before they are used, so the result may be an error and must be
    // tested before its fields are read.
    ASSERT_TRUE(choice.ok()) << c.options.dump();
    EXPECT_EQ(choice->mode, c.mode) << c.options.dump();
    EXPECT_EQ(choice->folder, c.folder) << c.options.dump();
    EXPECT_EQ(choice->name, c.name) << c.options.dump();
    EXPECT_EQ(choice->file, c.file) << c.options.dump();
    EXPECT_FALSE(choice->multiple);
  }
  auto titled = platform::services::file_choice(
      {{"title", "Choose default export folder"}, {"directory", true}, {"filters", {{{"name", "Plinthar Canvas"}, {"extensions", {"json"}}}}}},
      false, downloads);
  ASSERT_TRUE(titled.ok());
  EXPECT_EQ(titled->title, "Choose default export folder");
  ASSERT_EQ(titled->filters.size(), 1u);
  EXPECT_EQ(titled->filters[0].name, "Plinthar Canvas");
  EXPECT_EQ(titled->filters[0].extensions, std::vector<std::string>{"json"});
  // The filters must be a list, and each filter needs its extensions: the next line gives a name
  // without them and is refused rather than shown as a filter that matches nothing.
  EXPECT_FALSE(platform::services::file_choice({{"filters", "json"}}, true, downloads).ok());
  EXPECT_FALSE(platform::services::file_choice({{"filters", {{{"name", "x"}}}}}, true, downloads).ok());
}

TEST_F(Services, StoreKeepsValuesForTheRunUntilClosed) {
  // Both services hold the same table, so a store opened through one can be closed through the
  // other. With separate tables the close further down would find nothing under that number.
  auto table = std::make_shared<platform::services::ResourceTable>();
  const platform::Service store = platform::services::store(table);
  const platform::Service resources = platform::services::resources(table);
  Outcome loaded = call(store, "load", {{"path", "settings.json"}});
  ASSERT_TRUE(loaded.ok);
  // Loading answers with the resource number as plain JSON digits. Asking for the store by the
  // same path must give that number again and not open a second one.
  const unsigned rid = std::stoul(loaded.text);
  EXPECT_EQ(call(store, "get_store", {{"path", "settings.json"}}).text, loaded.text);
  EXPECT_EQ(call(store, "set", {{"rid", rid}, {"key", "a"}, {"value", {{"n", 1}}}}).text, "null");
  EXPECT_EQ(call(store, "get", {{"rid", rid}, {"key", "a"}}).text, R"({"n":1})");
  // A key that was not set answers null and the call succeeds. A failure is kept for a store that
  // is not open, as after the close below.
  EXPECT_EQ(call(store, "get", {{"rid", rid}, {"key", "b"}}).text, "null");
  EXPECT_EQ(call(store, "has", {{"rid", rid}, {"key", "a"}}).text, "true");
  EXPECT_EQ(call(store, "entries", {{"rid", rid}}).text, R"([["a",{"n":1}]])");
  EXPECT_EQ(call(store, "length", {{"rid", rid}}).text, "1");
  EXPECT_EQ(call(store, "delete", {{"rid", rid}, {"key", "a"}}).text, "true");
  EXPECT_EQ(call(store, "keys", {{"rid", rid}}).text, "[]");
  EXPECT_EQ(call(resources, "close", {{"rid", rid}}).text, "null");
  EXPECT_FALSE(call(store, "get", {{"rid", rid}, {"key", "a"}}).ok);
  // Closing also forgets the path, so looking the store up gives null instead of a stale number. A
  // second close of the same number fails.
  EXPECT_EQ(call(store, "get_store", {{"path", "settings.json"}}).text, "null");
  EXPECT_FALSE(call(resources, "close", {{"rid", rid}}).ok);
}

TEST_F(Services, CoreQueriesAnswerOrSayTheyAreUnsupported) {
  std::map<std::string, platform::Service> core;
  // Each service is moved into the map under its own name. The pair builds its key before its
  // value, so the name is copied while the service is still intact.
  for (platform::Service& service : platform::services::core()) core.emplace(service.name, std::move(service));
  struct Case {
    const char* service;
    const char* operation;
    nlohmann::json args;
    bool ok;
    std::string text;
  };
  // Path rows by example: join puts ../c after /a/b, where the two dots cancel b, and gets
  // /a/c/d.json. Dirname ignores the trailing slash of /x/y/ and gives /x. Extname takes the last
  // extension alone, gz from a.tar.gz, and basename removes the given ending but leaves .plinthar.
  // Unsupported operations must fail with a text that names them, so the page gets an answer
  // instead of waiting.
  const Case cases[] = {
      {"app", "name", {}, true, R"("Zirvanta")"},
      {"app", "version", {}, true, R"("0.1.1")"},
      {"app", "identifier", {}, true, R"("com.tessik.Zirvanta")"},
      {"app", "supports_multiple_windows", {}, true, "false"},
      {"app", "register_listener", {}, false, "plugin:app|register_listener is not supported on this platform"},
      {"path", "join", {{"paths", {"/a/b", "../c", "d.json"}}}, true, R"("/a/c/d.json")"},
      {"path", "normalize", {{"path", "a/./b//../c"}}, true, R"("a/c")"},
      {"path", "basename", {{"path", "/x/canvas.plinthar.json"}, {"ext", ".json"}}, true, R"("canvas.plinthar")"},
      {"path", "dirname", {{"path", "/x/y/"}}, true, R"("/x")"},
      {"path", "extname", {{"path", "/x/a.tar.gz"}}, true, R"("gz")"},
      {"path", "is_absolute", {{"path", "x/y"}}, true, "false"},
      {"path", "resolve_directory", {{"directory", 1}}, false, "plugin:path|resolve_directory is not supported on this platform"},
      {"window", "get_all_windows", {}, true, R"(["main"])"},
      {"window", "title", {{"label", "other"}}, false, "window not found: other"},
      {"webview", "get_all_webviews", {}, true, R"([{"label":"main","windowLabel":"main"}])"},
      {"menu", "new", {}, false, "plugin:menu|new is not supported on this platform"},
      {"tray", "new", {}, false, "plugin:tray|new is not supported on this platform"},
      {"image", "new", {}, false, "plugin:image|new is not supported on this platform"},
  };
  for (const Case& c : cases) {
    // Empty braces in the table make a null JSON value, so those rows are sent as an empty object,
    // the form a call without arguments has.
    Outcome outcome = call(core.at(c.service), c.operation, c.args.is_null() ? nlohmann::json::object() : c.args);
    EXPECT_EQ(outcome.ok, c.ok) << c.service << "|" << c.operation << ": " << outcome.text;
    EXPECT_EQ(outcome.text, c.text) << c.service << "|" << c.operation;
  }
}

TEST_F(Services, EventEmitReachesTheListenersSink) {
  const platform::Service event = platform::services::event();
  EXPECT_EQ(call(event, "emit", {{"event", "stream-token"}, {"payload", "piece"}}).text, "null");
  EXPECT_EQ(call(event, "emit_to", {{"event", "stream-complete"}, {"target", {{"kind", "Any"}}}}).text, "null");
  // The host keeps the recorder public so that the test can read the events in the order they were
  // sent. Payloads arrive as JSON text: a string keeps its quotes, and an event sent without a
  // payload carries null.
  const auto& seen = host_.events_->events;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"stream-token", R"("piece")"}));
  EXPECT_EQ(seen[1], (std::pair<std::string, std::string>{"stream-complete", "null"}));
}

TEST(AskOnce, AsksOnceAndKeepsTheAnswerForEveryLaterAsker) {
  for (bool yes : {true, false}) {
    int asked = 0;
    platform::services::AskOnce::Settle answer_question;
    // The question stores its callback and does not call it, so the test decides when the user
    // answers and can look at the state before that.
    auto question = std::make_shared<platform::services::AskOnce>([&](platform::services::AskOnce::Settle answered) {
      ++asked;
      answer_question = std::move(answered);
    });
    std::vector<bool> settled;
    question->decide([&](bool allowed) { settled.push_back(allowed); });
    // The second asker joins the open question and does not start another. One answer then settles
    // both, and the third asker is served from what was kept: three results from one question.
    question->decide([&](bool allowed) { settled.push_back(allowed); });  // while the question is open
    EXPECT_TRUE(settled.empty()) << "nothing is granted before the user answers";
    ASSERT_TRUE(answer_question);
    answer_question(yes);
    question->decide([&](bool allowed) { settled.push_back(allowed); });  // later: the kept answer
    EXPECT_EQ(asked, 1);
    // Running this for both answers shows that a refusal is kept as firmly as a consent, so a
    // refused user is not asked again.
    EXPECT_EQ(settled, std::vector<bool>(3, yes));
  }
}

namespace {

/// One hostile call and the text it must be refused with.
struct Hostile {
  std::string operation;
  nlohmann::json args;
  std::string refusal;
  // The defaults let most rows end after the refusal text; only the file-write cases fill in
  // headers and a body.
  std::map<std::string, std::string> headers = {};
  std::optional<std::string> body = std::nullopt;
};

}  // namespace

class HostileArguments : public Services {
 protected:
  // Sends each row through the fixture's call and compares the exact refusal. The final check
  // covers the launches of the whole test so far, so a call that is meant to succeed and open
  // something has to come after this one.
  void expect_refused(const platform::Service& service, const std::vector<Hostile>& cases) {
    for (const Hostile& c : cases) {
      Outcome outcome = call(service, c.operation, c.args, c.headers, c.body);
      EXPECT_FALSE(outcome.ok) << service.name << "|" << c.operation << " " << c.args.dump();
      EXPECT_EQ(outcome.text, c.refusal) << service.name << "|" << c.operation << " " << c.args.dump();
    }
    EXPECT_TRUE(launches().empty()) << service.name << " handed something to the system";
  }
  std::map<std::string, platform::Service> core() {
    std::map<std::string, platform::Service> services;
    for (platform::Service& service : platform::services::core()) services.emplace(service.name, std::move(service));
    return services;
  }
};

TEST_F(HostileArguments, Dialog) {
  const std::string open = "invalid args `options` for command `open`: ";
  // Each refusal is about an argument's type, or an operation that is not offered, so no row gets
  // as far as needing the window, which is null here. The texts name the command that was called,
  // so open and save report the same wrong field differently.
  expect_refused(platform::services::dialog(std::make_shared<WritablePaths>()),
                 {
                     {"open", {{"options", {{"directory", 1}}}}, open + "`directory` must be true or false"},
                     {"open", {{"options", {{"multiple", "yes"}}}}, open + "`multiple` must be true or false"},
                     {"open", {{"options", {{"title", 5}}}}, open + "`title` must be a text"},
                     {"open", {{"options", {{"defaultPath", {1, 2}}}}}, open + "`defaultPath` must be a text"},
                     {"open", {{"options", {{"filters", "json"}}}}, open + "`filters` must be a list"},
                     {"open", {{"options", 7}}, open + "expected an object of dialog options"},
                     {"save", {{"options", {{"directory", "yes"}}}}, "invalid args `options` for command `save`: `directory` must be true or false"},
                     {"message", {{"message", 5}}, "invalid args `message` for command `message`: command message missing required key message"},
                     {"message", {{"message", "hi"}, {"title", {{"a", 1}}}}, "invalid args `title` for command `message`: `title` must be a text"},
                     {"message", {{"message", "hi"}, {"kind", 3}}, "invalid args `kind` for command `message`: `kind` must be a text"},
                     {"ask", {{"message", "hi"}}, "plugin:dialog|ask is not supported on this platform"},
                 });
}

TEST(MessageBox, ShowsAtMostItsLimitCutOnACharacterBoundary) {
  using platform::services::kMaxMessageBytes;
  using platform::services::shown_message_text;
  EXPECT_EQ(shown_message_text("Saved!"), "Saved!");
  // A text of exactly the limit is shown whole. The ellipsis is added on top of the limit, not
  // inside it, so a cut text is longer than the limit by the three UTF-8 bytes of that character.
  const std::string exact(kMaxMessageBytes, 'x');
  EXPECT_EQ(shown_message_text(exact), exact);
  const std::string huge(10 * 1024 * 1024, 'x');
  EXPECT_EQ(shown_message_text(huge), std::string(kMaxMessageBytes, 'x') + "…");
  // "é" is two bytes: a cut inside one keeps the whole character out.
  const std::string accents = std::string(kMaxMessageBytes - 1, 'x') + "éé";
  EXPECT_EQ(shown_message_text(accents), std::string(kMaxMessageBytes - 1, 'x') + "…");
}

TEST_F(HostileArguments, Shell) {
  const platform::Service shell = platform::services::shell();
  // A very long address once overflowed the stack in a regular expression.
  const std::string long_url = "https://example.com/" + std::string(200000, 'a');
  // Length must not matter in either direction: the long web address is accepted and an equally
  // long one with a different scheme is refused, both without failing. The line break in the third
  // text is refused although its scheme is fine.
  EXPECT_TRUE(platform::services::shell_may_open(long_url));
  EXPECT_FALSE(platform::services::shell_may_open("ftp://" + std::string(200000, 'a')));
  EXPECT_FALSE(platform::services::shell_may_open("https://a\nb"));
  // Refusals repeat the address, so the value of a query parameter called key is replaced before
  // it is shown. The name is matched without regard to case and comes back in small letters, which
  // is why KEY turns into key in the last row.
  expect_refused(shell, {
                            {"open", {{"path", 5}}, "invalid args `path` for command `open`: command open missing required key path"},
                            {"open", {{"path", "https://x.y/"}, {"with", "sh"}},
                             "Opening with a named program is not supported; links open in the default handler."},
                            {"open", {{"path", "file:///x?key=secret"}},
                             "Not allowed to open file:///x?key=(hidden): it is not a web, mail or phone address"},
                            {"open", {{"path", "https://x y/?a=1&KEY=secret"}},
                             "The address https://x y/?a=1&key=(hidden) is not one the system handler may open."},
                        });
  // This launch succeeds and is recorded, so it has to follow the table above, whose last check
  // expects an empty record.
  EXPECT_TRUE(call(shell, "open", {{"path", long_url}}).ok);
}

TEST_F(HostileArguments, OpenerAndHttp) {
  // In the last row %65 stands for the letter e, so the parameter name decodes to key and its
  // value is hidden like a plain one. The other parameter and the fragment stay visible.
  expect_refused(platform::services::opener(true),
                 {
                     {"open_url", {{"url", nullptr}}, "invalid args `url` for command `open_url`: command open_url missing required key url"},
                     {"open_url", {{"url", "ftp://h/?key=secret&x=1"}}, "Not allowed to open url ftp://h/?key=(hidden)&x=1"},
                     {"open_url", {{"url", "https://h h/?k%65y=secret#top"}}, "The address https://h h/?key=(hidden)#top is not one the system handler may open."
                     },
                 });
  const std::string fetch = "invalid args `clientConfig` for command `fetch`: expected an object with a `url` text";
  // The string in place of an object and the number in place of an address get the same refusal. A
  // request number of the wrong type is echoed back as JSON, so the object is shown with its
  // braces and quotes.
  expect_refused(platform::services::http(),
                 {
                     {"fetch", {{"clientConfig", "https://x/"}}, fetch},
                     {"fetch", {{"clientConfig", {{"url", 5}}}}, fetch},
                     {"fetch", {{"clientConfig", {{"url", "https://g.example/v1?key=AIzaSecret"}}}},
                      "url not allowed on the configured scope: https://g.example/v1?key=(hidden)"},
                     {"fetch_send", {{"rid", {{"a", 1}}}}, R"(The request {"a":1} does not exist)"},
                 });
}

TEST_F(HostileArguments, AnEchoedArgumentIsCutAfter200Characters) {
  const std::string url = "ftp://h/" + std::string(1000, 'a');
  std::string accents;
  // Each of these letters takes two bytes, so the label is 300 characters in 600 bytes. The
  // expected text keeps 200 of them, or 400 bytes: the cut counts characters, and cutting at 200
  // bytes would show just half as many.
  for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
  std::string shown_accents;
  for (int i = 0; i < 200; ++i) shown_accents += "\xc3\xa9";
  expect_refused(platform::services::opener(true), {{"open_url", {{"url", url}}, "Not allowed to open url " + url.substr(0, 200) + "…"}});
  // The argument is echoed as JSON text, so its opening quote takes the first of the 200 places
  // and 199 letters follow. The closing quote falls in the part that was cut off.
  expect_refused(platform::services::http(),
                 {{"fetch_send", {{"rid", std::string(1000, 'r')}}, "The request \"" + std::string(199, 'r') + "… does not exist"}});
  expect_refused(core().at("window"), {{"title", {{"label", accents}}, "window not found: " + shown_accents + "…"}});
}

TEST_F(HostileArguments, FileSystem) {
  auto writable = std::make_shared<WritablePaths>();
  const fs::path chosen = folder_ / "chosen.json";
  // The file is allowed as a target, so the rows that use it can fail on their options alone. That
  // none of them creates it is checked at the end.
  writable->add(chosen.string());
  const std::string write = "invalid args `options` for command `write_text_file`: ";
  // The byte FF cannot occur in UTF-8, and an escaped zero byte would end the path early for
  // system calls, so both are refused while the header is decoded. The row with 5000 nested
  // brackets is well-formed JSON, but a list and not the object that options require.
  expect_refused(platform::services::fs(writable),
                 {
                     {"write_text_file", {}, "invalid args `path` for command `write_text_file`: the path header is not UTF-8 once decoded",
                      {{"path", "%FF"}}, "x"},
                     {"write_text_file", {}, "invalid args `path` for command `write_text_file`: expected a percent-encoded path header",
                      {{"path", "%2Ftmp%00x"}}, "x"},
                     {"write_text_file", {}, write + "`append` must be true or false", {{"path", chosen.string()}, {"options", R"({"append":"yes"})"}}, "x"},
                     {"write_text_file", {}, write + "`create` must be true or false", {{"path", chosen.string()}, {"options", R"({"create":0})"}}, "x"},
                     {"write_text_file", {}, write + "expected a JSON object of write options",
                      {{"path", chosen.string()}, {"options", std::string(5000, '[') + std::string(5000, ']')}}, "x"},
                     {"read_text_file", {{"path", 5}}, "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
                 });
  EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(HostileArguments, StoreResourcesAndEvents) {
  auto table = std::make_shared<platform::services::ResourceTable>();
  const platform::Service store = platform::services::store(table);
  // A store has to be open for the number test to mean anything: cut to 32 bits, the large value
  // would come out as this very number and reach it.
  const unsigned rid = std::stoul(call(store, "load", {{"path", "s.json"}}).text);
  // 2^32 + rid would wrap onto the open store.
  const std::uint64_t wrapping = (std::uint64_t{1} << 32) + rid;
  const std::string missing_rid = "invalid args `rid` for command `get`: command get missing required key rid";
  // Negative, fractional and quoted numbers are refused just like a missing one; none is rounded
  // or converted. A number of the right form that belongs to no open store gets a different text,
  // because it passes the argument check and fails in the lookup.
  expect_refused(store, {
                            {"get", {{"rid", wrapping}, {"key", "a"}}, missing_rid},
                            {"get", {{"rid", -1}, {"key", "a"}}, missing_rid},
                            {"get", {{"rid", 1.5}, {"key", "a"}}, missing_rid},
                            {"get", {{"rid", std::to_string(rid)}, {"key", "a"}}, missing_rid},
                            {"get", {{"rid", rid}, {"key", 5}}, "invalid args `key` for command `get`: command get missing required key key"},
                            {"get", {{"rid", rid + 1000}, {"key", "a"}}, "The store " + std::to_string(rid + 1000) + " is not open"},
                            {"load", {{"path", {{"a", 1}}}}, "invalid args `path` for command `load`: command load missing required key path"},
                        });
  // The value 1e20 is beyond even an unsigned 64-bit integer, which ends near 1.8e19, so it has to
  // be refused before any conversion.
  expect_refused(platform::services::resources(table),
                 {
                     {"close", {{"rid", wrapping}}, "invalid args `rid` for command `close`: command close missing required key rid"},
                     {"close", {{"rid", 1e20}}, "invalid args `rid` for command `close`: command close missing required key rid"},
                 });
  // Null is the answer for an unset key in an open store, while a closed one would give a failure.
  // The wrapping number sent to close therefore did not reach this store.
  EXPECT_EQ(call(store, "get", {{"rid", rid}, {"key", "a"}}).text, "null") << "the store stays open";
  expect_refused(platform::services::event(),
                 {
                     {"listen", {{"event", "e"}, {"handler", wrapping}}, "invalid args `handler` for command `listen`: expected a callback id"},
                     {"listen", {{"event", 5}, {"handler", 1}}, "invalid args `event` for command `listen`: expected an event name"},
                     {"emit", {{"event", nullptr}}, "invalid args `event` for command `emit`: expected an event name"},
                 });
}

TEST_F(HostileArguments, CoreQueries) {
  auto services = core();
  // A value of 1e300 is a valid number in JSON but fits no integer type, and converting it would
  // be undefined in C++, so the range must be checked first. Each axis gets its own row with the
  // other one in range. The label with a trailing space shows that window names are not trimmed.
  expect_refused(services.at("window"),
                 {
                     {"monitor_from_point", {{"x", 1e300}, {"y", 0}}, "invalid args `x` for command `monitor_from_point`: the point is outside any screen"},
                     {"monitor_from_point", {{"x", 0}, {"y", -1e300}}, "invalid args `y` for command `monitor_from_point`: the point is outside any screen"},
                     {"monitor_from_point", {{"x", "1"}, {"y", 0}}, "invalid args `x` for command `monitor_from_point`: expected the point's x and y"},
                     {"title", {{"label", "main "}}, "window not found: main "},
                 });
  // A list with one wrong element is refused as a whole; the valid path before it does not produce
  // a partial result.
  expect_refused(services.at("path"),
                 {
                     {"join", {{"paths", {"a", 1}}}, "invalid args `paths` for command `join`: expected a list of paths"},
                     {"join", {{"paths", "a"}}, "invalid args `paths` for command `join`: expected a list of paths"},
                     {"basename", {{"path", "/a/b.json"}, {"ext", 5}}, "invalid args `ext` for command `basename`: `ext` must be a text"},
                     {"dirname", {{"path", {"x"}}}, "invalid args `path` for command `dirname`: command dirname missing required key path"},
                 });
}

TEST(SystemHandler, AddressesLoseAttachmentsAndShowNoKey) {
  using platform::services::shown_uri;
  using platform::services::without_attachments;
  struct Case {
    std::string uri, expected;
  };
  // The parameter name is compared after decoding and without regard to case: %61ttach decodes to
  // attach, and ATTACH counts as well. When the removed parameter was the only one, the question
  // mark goes too, while a fragment stays. A subject whose value is attach is left alone, since
  // only names are looked at.
  const Case mail[] = {
      {"mailto:a@b.c?subject=Hi&attach=/etc/passwd", "mailto:a@b.c?subject=Hi"},
      {"mailto:a@b.c?attachment=file:///home/u/.ssh/id_rsa&body=x", "mailto:a@b.c?body=x"},
      {"mailto:a@b.c?%61ttach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?ATTACH=x#frag", "mailto:a@b.c#frag"},
      {"mailto:a@b.c?subject=attach", "mailto:a@b.c?subject=attach"},
      {"mailto:a@b.c", "mailto:a@b.c"},
  };
  for (const Case& c : mail) EXPECT_EQ(without_attachments(c.uri), c.expected) << c.uri;
  // The value is hidden for a query parameter named exactly key, even when it has no value. The
  // same word in the fragment, in the path or at the end of a longer name such as monkey is left
  // as it is.
  const Case shown[] = {
      {"https://g.example/v1/models?key=AIzaSecret", "https://g.example/v1/models?key=(hidden)"},
      {"https://g.example/?a=1&key=s&b=2#key=x", "https://g.example/?a=1&key=(hidden)&b=2#key=x"},
      {"https://g.example/?key", "https://g.example/?key=(hidden)"},
      {"https://g.example/?monkey=1", "https://g.example/?monkey=1"},
      {"https://g.example/key=1", "https://g.example/key=1"},
  };
  for (const Case& c : shown) EXPECT_EQ(shown_uri(c.uri), c.expected) << c.uri;
}

TEST_F(Services, MailAddressesReachTheSystemWithoutAttachments) {
  EXPECT_TRUE(call(platform::services::opener(true), "open_url", {{"url", "mailto:a@b.c?subject=Hi&attach=/etc/passwd"}}).ok);
  EXPECT_TRUE(call(platform::services::shell(), "open", {{"path", "mailto:a@b.c?attachment=/etc/passwd"}}).ok);
  // The record holds the address as passed on to the system, so it shows that both the opener and
  // the shell service drop the attachment before launching, and do not refuse the call.
  std::vector<nlohmann::json> opened = launches();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]["launch"], "mailto:a@b.c?subject=Hi");
  EXPECT_EQ(opened[1]["launch"], "mailto:a@b.c");
}

TEST_F(Services, TheRouterChecksOnceAndHandsTheScopeToTheService) {
  struct Seen {
    std::string operation;
    bool may_open_web = false;
    bool may_open_file = false;
  };
  // The handlers keep their own share of this list, so it lives as long as any service that may
  // still write to it. Each entry stores what the received scope says about a web address and a
  // file address.
  auto seen = std::make_shared<std::vector<Seen>>();
  auto recording = [seen](std::string name) {
    return platform::Service{name, {}, [seen](const std::string& operation, platform::CommandCall call,
                                              const platform::CallScope& scope, platform::ServiceHost&) {
                               seen->push_back({operation, scope.allows("url", "https://example.com/"), scope.allows("url", "file:///etc/passwd")});
                               call.reply.resolve("null");
                             }};
  };
  // The function given to the router refers to this list directly, so the list is declared first
  // and outlives the router.
  std::vector<std::string> handed_on;
  // This function gets the commands of the program itself. Returning false leaves the call
  // unanswered for the router to refuse as not found; returning true means it has taken the call
  // and will reply.
  platform::ServiceRouter router({recording("opener"), recording("dialog")}, [&](platform::CommandCall&& call) {
    if (call.name != "stream_text") return false;
    handed_on.push_back(call.name);
    call.reply.resolve("null");
    return true;
  });
  auto route = [&](const std::string& name) {
    auto recorder = std::make_shared<Recorder>();
    router.route(test_support::make_call(name, nlohmann::json::object(), recorder), host_);
    return recorder->wait().value_or(Outcome{false, "<no answer>"});
  };
  struct Case {
    std::string name;
    bool ok;
    std::string text;
  };
  // A plugin command must be both granted and registered. The dialog service exists here, but
  // confirm is not granted; shell open is granted, but no shell service was registered. Both get
  // the same refusal text, as do names with the prefix but no complete service and operation. The
  // trailing space in the last name is kept, which is why its message has two spaces before not
  // found.
  const Case cases[] = {
      {"plugin:opener|open_url", true, "null"},
      {"plugin:dialog|confirm", false, "Command plugin:dialog|confirm not allowed by ACL"},  // not granted
      {"plugin:shell|open", false, "Command plugin:shell|open not allowed by ACL"},        // granted, not registered
      {"plugin:opener", false, "Command plugin:opener not allowed by ACL"},
      {"plugin:", false, "Command plugin: not allowed by ACL"},
      {"stream_text", true, "null"},
      {"stream_text ", false, "Command stream_text  not found"},
  };
  for (const Case& c : cases) {
    Outcome outcome = route(c.name);
    EXPECT_EQ(outcome.ok, c.ok) << c.name;
    EXPECT_EQ(outcome.text, c.text) << c.name;
  }
  // One entry means that the refused dialog call did not reach its handler. The scope in that
  // entry accepts the web address and rejects the file address, so it carries the opener's rules
  // and is not an empty or unlimited one.
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ((*seen)[0].operation, "open_url");
  EXPECT_TRUE((*seen)[0].may_open_web);
  EXPECT_FALSE((*seen)[0].may_open_file);
  EXPECT_EQ(handed_on, std::vector<std::string>{"stream_text"});
}

TEST(PageScripts, TakeTheSharedNamesFromTheProtocol) {
  namespace protocol = platform::protocol;
  for (std::string_view script : {platform::page_scripts::shell_links(), platform::page_scripts::opener_links()}) {
    const std::string injected = platform::page_scripts::with_protocol(script);
    // A placeholder left in the script would still be text the page receives, so both its absence
    // and the list that replaces it are checked.
    EXPECT_EQ(injected.find("@OUTSIDE_SCHEMES@"), std::string::npos);
    EXPECT_NE(injected.find(R"(["http:","https:","mailto:","tel:"])"), std::string::npos);
    EXPECT_NE(injected.find("event.isTrusted"), std::string::npos) << "only the user's clicks open links";
  }
  const std::string bridge = platform::page_scripts::bridge_with_key("0123");
  // The key has to arrive as a quoted JavaScript string; without the quotes the digits would be
  // read as a number.
  EXPECT_NE(bridge.find("\"0123\""), std::string::npos);
  EXPECT_NE(bridge.find("handlers." + std::string(protocol::kMessageHandler)), std::string::npos);
  EXPECT_NE(bridge.find("Object.defineProperty(window, \"" + std::string(protocol::kBridgeGlobal) + "\""), std::string::npos);
  EXPECT_NE(bridge.find("function " + std::string(protocol::kDeliverFunction) + "(batch)"), std::string::npos);
  EXPECT_EQ(bridge.find("@REPLY_BYTES_URL@"), std::string::npos);
  // The address is the app's origin and the path joined into one quoted string, so a change to
  // either constant has to show up in the script.
  EXPECT_NE(bridge.find('"' + std::string(protocol::kAppOrigin) + std::string(protocol::kReplyBytesPath) + '"'), std::string::npos);
}

// Native code listens on one handler and calls into one global: the bridge as compiled in may
// name no other, so a name changed on one side only is caught here rather than by a dead page.
TEST(PageScripts, BridgeNamesOnlyTheProtocolsHandlerAndGlobal) {
  namespace protocol = platform::protocol;
  using Names = std::set<std::string>;
  // Collects what the first capture group matched at each hit, so a pattern needs exactly the part
  // of interest in its parentheses. Repeated names fall together in the set, and comparing it with
  // a single name means that no other one occurs.
  auto names = [](const std::string& text, const char* pattern) {
    Names found;
    // The expression needs a name of its own because the iterators keep a pointer to it while they
    // advance.
    const std::regex named(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) found.insert((*it)[1]);
    return found;
  };
  const std::string bridge(platform::page_scripts::bridge());
  EXPECT_EQ(names(bridge, R"re([hH]andlers\.(\w+))re"), Names{std::string(protocol::kMessageHandler)});
  EXPECT_EQ(bridge.find("andlers["), std::string::npos) << "no handler reached by a computed name";
  EXPECT_EQ(names(bridge, R"re((__[A-Z0-9_]+__))re"), Names{std::string(protocol::kBridgeGlobal)});
  EXPECT_EQ(names(bridge, R"re(Object\.defineProperty\(window, "(\w+)")re"), Names{std::string(protocol::kBridgeGlobal)});
  // What native code calls on the global.
  std::smatch global;
  // The pattern takes the text between the braces of the frozen object up to the first closing
  // brace, so it fits as long as the members are listed without nested braces. The match refers
  // into the bridge string, which must stay alive while it is read.
  ASSERT_TRUE(std::regex_search(bridge, global, std::regex(R"re(value: Object\.freeze\(\{([^}]*)\}\))re")));
  const Names members = names(global[1].str(), R"re((\w+))re");
  EXPECT_TRUE(members.contains(std::string(protocol::kDeliverFunction)));
  EXPECT_TRUE(members.contains(std::string(protocol::kAcceptBytesFunction)));
}

TEST_F(Services, DropReadsTheFilesOfTheLatestDropOnce) {
  auto dropped = std::make_shared<platform::services::DroppedFiles>();
  const platform::Service drop = platform::services::drop(dropped);
  const fs::path notes = folder_ / "notes one.md";
  const fs::path big = folder_ / "big.pdf";
  std::ofstream(notes) << "# Notes ✓";
  // One byte over the limit is the smallest file that has to be described without its contents.
  std::ofstream(big) << std::string(platform::services::kMaxDroppedFileBytes + 1, 'x');
  ::mkfifo((folder_ / "pipe").c_str(), 0600);
  // GLib builds the address, so the space in the file name is percent-encoded as in a real drop.
  // The returned text belongs to the caller, and the wrapper frees it once it has been copied.
  auto uri = [](const fs::path& path) {
    GCharPtr text(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return std::string(text.get());
  };
  // Two of the five addresses survive: those of local files, with no host or with localhost. The
  // web address, the file on another host and the text that is no address are skipped without an
  // error.
  EXPECT_EQ(platform::services::local_paths_of({uri(notes), "https://example.com/x.md", "file://host/share/x", "file://localhost/a", "x"}),
            (std::vector<std::string>{notes.string(), "/a"}));

  EXPECT_EQ(call(drop, "read_files", {}).text, "[]") << "nothing dropped yet";
  // Both files arrive as one drop, and the answer keeps their order, which the numbered checks
  // below depend on.
  dropped->replace({notes.string(), big.string()});
  Outcome read = call(drop, "read_files", {});
  ASSERT_TRUE(read.ok) << read.text;
  const nlohmann::json answer = nlohmann::json::parse(read.text);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0]["name"], "notes one.md");
  EXPECT_EQ(answer[0]["type"], "text/markdown");
  // The size counts bytes: eight for the plain characters and the spaces, three for the check
  // mark, 11 in all.
  EXPECT_EQ(answer[0]["size"], std::string("# Notes ✓").size());
  gsize length = 0;
  // The decoder reports the length separately, because decoded bytes may contain zeros and cannot
  // be measured as text. The buffer it allocates is handed to the wrapper to be freed.
  GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(answer[0]["bytes"].get<std::string>().c_str(), &length)));
  EXPECT_EQ(std::string(bytes.get(), length), "# Notes ✓");
  // Over the file node's limit: described for the page's own refusal, not read.
  EXPECT_EQ(answer[1]["size"], platform::services::kMaxDroppedFileBytes + 1);
  EXPECT_TRUE(answer[1]["bytes"].is_null());
  EXPECT_EQ(call(drop, "read_files", {}).text, "[]") << "a drop is read once";

  // A pipe or a folder is never opened for reading (a pipe would block).
  for (const fs::path& odd : {folder_ / "pipe", folder_}) {
    // Each replace puts a new drop in place of the last, so the two odd entries are tested one at
    // a time and the message can name the one it concerns.
    dropped->replace({odd.string()});
    Outcome outcome = call(drop, "read_files", {});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "Cannot read the dropped file " + odd.string() + ": it is not a regular file");
  }
  // A file may disappear between the drop and the read. The answer is then a failure with the
  // system's reason, not an empty list or a missing entry.
  dropped->replace({(folder_ / "gone.txt").string()});
  EXPECT_EQ(call(drop, "read_files", {}).text, "Cannot read the dropped file " + (folder_ / "gone.txt").string() + ": No such file or directory");
  EXPECT_EQ(call(drop, "list", {}).text, "plugin:drop|list is not supported on this platform");
}
