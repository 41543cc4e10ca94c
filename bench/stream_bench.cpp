// The native stream path against its limit, side by side in one run: 100,000 chat pieces from a
// loopback fake provider, read by our HTTP layer, split, parsed and emitted through the page queue
// into a web view running the app's bridge script, whose listeners gather the text as the page
// does (the run ends when the page has "stream-complete"), against raw libcurl reading the same
// body and splitting it into lines.
#include <curl/curl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "conversation/chat_requests.hpp"
#include "conversation/stream_chat.hpp"
#include "platform/page_queue.hpp"
#include "platform/page_scripts.hpp"
#include "platform/protocol.hpp"
#include "support/fake_provider.hpp"

namespace {

using namespace zirvanta;

constexpr int kPieces = 100000;
constexpr int kLinesPerChunk = 64;
constexpr int kRounds = 11;  // the median of many: these machines are noisy
// Rounds run and not counted first: while WebKit's processes start (some seconds), both paths,
// raw libcurl too, take several times their settled time.
constexpr int kWarmUpRounds = 4;

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
  double wall = 0;
  double cpu = 0;
  double reader_cpu = 0;  // of it, the thread that reads, parses and emits
  double page_cpu = 0;    // in WebKit's processes (the page's side of the delivery)
  double page_main_cpu = 0;  // of it, the web process's main thread
  double reader_wall = 0;    // from the start until the reader had emitted "stream-complete"
};

// A body as a provider streams it: one chat-completions chunk per piece, then [DONE].
std::vector<std::string> stream_chunks() {
  std::vector<std::string> chunks;
  std::string chunk;
  for (int i = 0; i < kPieces; ++i) {
    chunk += R"(data: {"id":"chatcmpl-9","object":"chat.completion.chunk","created":1700000000,"model":"gpt-4o-mini",)"
             R"("choices":[{"index":0,"delta":{"content":"piece )" +
             std::to_string(i) + R"( "},"logprobs":null,"finish_reason":null}]})" "\n\n";
    if ((i + 1) % kLinesPerChunk == 0) chunks.push_back(std::move(chunk)), chunk.clear();
  }
  chunks.push_back(chunk + "data: [DONE]\n\n");
  return chunks;
}

// The limit: libcurl alone, cutting the body into lines and counting the "data:" ones.
struct RawLines {
  std::string rest;
  long data_lines = 0;
};

std::size_t raw_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& lines = *static_cast<RawLines*>(user);
  lines.rest.append(data, size * count);
  std::size_t start = 0;
  while (const void* found = std::memchr(lines.rest.data() + start, '\n', lines.rest.size() - start)) {
    std::size_t end = static_cast<const char*>(found) - lines.rest.data();
    if (lines.rest.compare(start, 5, "data:") == 0) ++lines.data_lines;
    start = end + 1;
  }
  lines.rest.erase(0, start);
  return size * count;
}

Figures raw_curl(const std::string& url, const std::string& body) {
  Figures figures;
  std::thread worker([&] {
    double wall = wall_seconds(), cpu = thread_cpu_seconds();
    RawLines lines;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &raw_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &lines);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    figures = {wall_seconds() - wall, thread_cpu_seconds() - cpu};
    if (lines.data_lines != kPieces + 1) std::fprintf(stderr, "raw libcurl saw %ld lines\n", lines.data_lines);
  });
  worker.join();
  return figures;
}

// The page the queue delivers into: the app's own bridge script, and listeners that do what the
// page's `listen` and its chat streams do with each event (keep their own listener's events,
// route them by streamId, gather the text). "stream-complete" posts the page's count back.
const char* const kPage = R"(<script>
const bridge = window.__ZIRVANTA__;
window.bench = { text: "", tokens: 0 };
// Callback ids 1 and 2; the queue's listener ids for them are 1 and 2 as well.
bridge.transformCallback((e) => {
  if (e.id !== 1 || e.streamId !== "bench" || typeof e.payload !== "string") return;
  bench.text += e.payload;
  bench.tokens++;
});
bridge.transformCallback((e) => {
  if (e.id === 2 && e.streamId === "bench") window.webkit.messageHandlers.benchDone.postMessage(bench.tokens);
});
</script>)";

// The text the page must hold after a round: every piece, whole and in order.
std::string check_text_script() {
  return "(() => { let expected = ''; for (let i = 0; i < " + std::to_string(kPieces) +
         "; i++) expected += 'piece ' + i + ' '; return bench.text === expected; })()";
}

// Runs `script` in the page and waits for its value.
JSCValue* evaluate(WebKitWebView* view, const char* script) {
  struct Wait {
    GMainLoop* loop;
    JSCValue* value = nullptr;
  } wait{g_main_loop_new(nullptr, false)};
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto& wait = *static_cast<Wait*>(data);
        wait.value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        g_main_loop_quit(wait.loop);
      },
      &wait);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  return wait.value;
}

// What /proc/<pid>/stat tells of every process: its name, its parent and its CPU time so far.
struct ProcessStat {
  std::string name;
  int parent = 0;
  double cpu_seconds = 0;
};

std::map<int, ProcessStat> process_stats() {
  std::map<int, ProcessStat> processes;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;  // the process ended meanwhile
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = 0, ignored = 0;
    unsigned long user = 0, system = 0;
    fields >> state >> parent;
    for (int i = 0; i < 9; ++i) fields >> ignored;
    fields >> user >> system;
    processes[std::stoi(name)] = {stat.substr(open + 1, close - open - 1), static_cast<int>(parent),
                                  static_cast<double>(user + system) / tick};
  }
  return processes;
}

// CPU time of the processes this one started (the web and network processes of WebKit).
double descendants_cpu_seconds() {
  std::map<int, ProcessStat> processes = process_stats();
  double cpu = 0;
  for (const auto& [pid, process] : processes) {
    for (int up = process.parent; up > 1; up = processes.count(up) ? processes[up].parent : 0) {
      if (up == getpid()) {
        cpu += process.cpu_seconds;
        break;
      }
    }
  }
  return cpu;
}

// Seconds the main thread of WebKit's web process (the page's thread) has run on a CPU.
double web_main_thread_cpu_seconds() {
  for (const auto& [pid, process] : process_stats()) {
    if (process.parent != getpid() || !process.name.starts_with("WebKitWebProces")) continue;
    const std::string thread = std::to_string(pid);
    std::ifstream sched(std::filesystem::path("/proc") / thread / "task" / thread / "schedstat");
    double nanoseconds = 0;
    sched >> nanoseconds;
    return nanoseconds / 1e9;
  }
  return 0;
}

struct PageRun {
  GMainLoop* loop;
  long tokens = -1;
};

Figures our_path(WebKitWebView* view, PageRun& run, const Services& services, const std::string& url,
                 const nlohmann::json& body) {
  auto queue = std::make_shared<platform::PageQueue>(view);
  queue->listen("stream-token", 1);
  queue->listen("stream-complete", 2);
  if (JSCValue* reset = evaluate(view, "bench.text = ''; bench.tokens = 0")) g_object_unref(reset);
  run.tokens = -1;

  std::atomic<double> worker_cpu{0}, reader_end{0};
  // The processes are read before the clock starts: a walk of /proc takes a few milliseconds.
  const double page_cpu = descendants_cpu_seconds(), page_main_cpu = web_main_thread_cpu_seconds();
  const double wall = wall_seconds(), main_cpu = thread_cpu_seconds();
  std::thread worker([&] {
    double cpu = thread_cpu_seconds();
    conversation::PreparedStream stream{conversation::json_post(url, body), conversation::make_openai_stream_reader("openai"),
                                        "openai Error: "};
    auto done = conversation::forward_stream(*services.http, std::move(stream), {*queue, std::string("bench")});
    if (!done) std::fprintf(stderr, "stream failed: %s\n", done.error().c_str());
    worker_cpu = thread_cpu_seconds() - cpu;
    reader_end = wall_seconds();
  });
  g_main_loop_run(run.loop);  // until the page has "stream-complete"
  const double seconds = wall_seconds() - wall, main = thread_cpu_seconds() - main_cpu;
  worker.join();
  Figures figures{seconds, main + worker_cpu.load(), worker_cpu.load(), descendants_cpu_seconds() - page_cpu,
                  web_main_thread_cpu_seconds() - page_main_cpu, reader_end.load() - wall};
  if (run.tokens != kPieces) std::fprintf(stderr, "the page counted %ld pieces\n", run.tokens);
  JSCValue* exact = evaluate(view, check_text_script().c_str());
  if (!exact || !jsc_value_to_boolean(exact)) std::fprintf(stderr, "the page's text is not the pieces in order\n");
  if (exact) g_object_unref(exact);
  queue->close();
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_ALL);
  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* bridge = webkit_user_script_new(platform::page_scripts::bridge_with_key("bench").c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  webkit_user_content_manager_register_script_message_handler(content, std::string(platform::protocol::kMessageHandler).c_str());
  webkit_user_content_manager_register_script_message_handler(content, "benchDone");
  PageRun run{g_main_loop_new(nullptr, false)};
  g_signal_connect(content, "script-message-received::benchDone",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                     auto& run = *static_cast<PageRun*>(data);
                     run.tokens = jsc_value_to_int32(webkit_javascript_result_get_js_value(result));
                     g_main_loop_quit(run.loop);
                   }),
                   &run);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  GMainLoop* loaded = g_main_loop_new(nullptr, false);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loop) {
                     if (event == WEBKIT_LOAD_FINISHED) g_main_loop_quit(static_cast<GMainLoop*>(loop));
                   }),
                   loaded);
  webkit_web_view_load_html(view, kPage, "http://127.0.0.1/");
  g_main_loop_run(loaded);
  g_main_loop_unref(loaded);

  testing::FakeProvider fake;
  fake.on("POST", "/v1/chat/completions", testing::FakeAnswer::pieces(200, stream_chunks()));
  Services services;
  services.http = net::make_curl_transport();
  const nlohmann::json body = conversation::openai_stream_body({}, "gpt-4o-mini");
  const std::string url = fake.url("/v1/chat/completions");

  std::vector<double> ours_wall, ours_cpu, ours_reader_cpu, ours_page_cpu, ours_page_main_cpu, ours_reader_wall, raw_wall, raw_cpu;
  for (int round = 0; round < kWarmUpRounds + kRounds; ++round) {
    Figures raw = raw_curl(url, conversation::body_text(body));
    Figures ours = our_path(view, run, services, url, body);
    if (round < kWarmUpRounds) continue;
    raw_wall.push_back(raw.wall), raw_cpu.push_back(raw.cpu);
    ours_wall.push_back(ours.wall), ours_cpu.push_back(ours.cpu), ours_reader_cpu.push_back(ours.reader_cpu);
    ours_page_cpu.push_back(ours.page_cpu), ours_page_main_cpu.push_back(ours.page_main_cpu);
    ours_reader_wall.push_back(ours.reader_wall);
  }
  const double ours = median(ours_wall), raw = median(raw_wall);
  std::printf("stream path: %d pieces in %.3f s (%.0f pieces/s) from read to the page's listener; CPU %.3f s in this "
              "process (%.3f s of it reading, parsing and emitting), %.3f s in WebKit's processes (%.3f s on the page's "
              "main thread)\n",
              kPieces, ours, kPieces / ours, median(ours_cpu), median(ours_reader_cpu), median(ours_page_cpu),
              median(ours_page_main_cpu));
  std::printf("of it, the reader had emitted the last event at %.3f s\n", median(ours_reader_wall));
  std::printf("raw libcurl reading and splitting the same body: %.3f s (%.0f lines/s, %.3f s CPU)\n", raw, kPieces / raw,
              median(raw_cpu));
  std::printf("ratio: wall %.2f (target <= 1.50), CPU of this process %.2f (target <= 2.00)\n", ours / raw,
              median(ours_cpu) / median(raw_cpu));
  return 0;
}
