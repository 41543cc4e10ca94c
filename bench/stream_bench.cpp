// The native stream path against its limit, side by side in one run: 100,000 chat pieces from a
// loopback fake provider, read by our HTTP layer, split, parsed and emitted through the page queue
// into a web view's page (the run ends when the page has counted every event), against raw
// libcurl reading the same body and splitting it into lines.
#include <curl/curl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "conversation/chat_requests.hpp"
#include "conversation/stream_chat.hpp"
#include "platform/page_queue.hpp"
#include "support/fake_provider.hpp"

namespace {

using namespace zirvanta;

constexpr int kPieces = 100000;
constexpr int kLinesPerChunk = 64;
constexpr int kRounds = 5;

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

// The page the queue delivers into: it counts the events it is handed.
const char* const kPage =
    "<script>window.__ZIRVANTA__ = { count: 0, deliver(batch) { this.count += batch.length; } };</script>";

struct PageRun {
  WebKitWebView* view;
  GMainLoop* loop;
  long expected = 0;
  long seen = 0;
};

void on_count(GObject* view, GAsyncResult* result, gpointer data);

gboolean ask_count(gpointer data) {
  auto& run = *static_cast<PageRun*>(data);
  webkit_web_view_evaluate_javascript(run.view, "window.__ZIRVANTA__.count", -1, nullptr, nullptr, nullptr, &on_count, data);
  return G_SOURCE_REMOVE;
}

void on_count(GObject* view, GAsyncResult* result, gpointer data) {
  auto& run = *static_cast<PageRun*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  run.seen = value ? jsc_value_to_int32(value) : -1;
  if (value) g_object_unref(value);
  if (run.seen >= run.expected || run.seen < 0) {
    g_main_loop_quit(run.loop);
    return;
  }
  g_timeout_add(2, &ask_count, data);
}

Figures our_path(WebKitWebView* view, const Services& services, const std::string& url, const nlohmann::json& body) {
  auto queue = std::make_shared<platform::PageQueue>(view);
  queue->listen("stream-token", 1);
  queue->listen("stream-complete", 1);
  const char* reset = "window.__ZIRVANTA__.count = 0";
  webkit_web_view_evaluate_javascript(view, reset, -1, nullptr, nullptr, nullptr, nullptr, nullptr);

  GMainLoop* loop = g_main_loop_new(nullptr, false);
  PageRun run{view, loop, kPieces + 1};
  std::atomic<double> worker_cpu{0};
  const double wall = wall_seconds(), main_cpu = thread_cpu_seconds();
  std::thread worker([&] {
    double cpu = thread_cpu_seconds();
    conversation::PreparedStream stream{conversation::json_post(url, body), conversation::make_openai_stream_reader("openai"),
                                        "openai Error: "};
    auto done = conversation::forward_stream(*services.http, std::move(stream), {*queue, std::string("bench")});
    if (!done) std::fprintf(stderr, "stream failed: %s\n", done.error().c_str());
    worker_cpu = thread_cpu_seconds() - cpu;
  });
  // Poll the page's count until it has every event.
  g_timeout_add(2, &ask_count, &run);
  g_main_loop_run(loop);
  worker.join();
  Figures figures{wall_seconds() - wall, thread_cpu_seconds() - main_cpu + worker_cpu.load(), worker_cpu.load()};
  if (run.seen != kPieces + 1) std::fprintf(stderr, "the page counted %ld events\n", run.seen);
  queue->close();
  g_main_loop_unref(loop);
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
  GtkWidget* window = gtk_offscreen_window_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  GMainLoop* loaded = g_main_loop_new(nullptr, false);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loop) {
                     if (event == WEBKIT_LOAD_FINISHED) g_main_loop_quit(static_cast<GMainLoop*>(loop));
                   }),
                   loaded);
  webkit_web_view_load_html(view, kPage, "http://127.0.0.1/");
  g_main_loop_run(loaded);

  testing::FakeProvider fake;
  fake.on("POST", "/v1/chat/completions", testing::FakeAnswer::pieces(200, stream_chunks()));
  Services services;
  services.http = net::make_curl_transport();
  const nlohmann::json body = conversation::openai_stream_body({}, "gpt-4o-mini");
  const std::string url = fake.url("/v1/chat/completions");

  std::vector<double> ours_wall, ours_cpu, ours_reader_cpu, raw_wall, raw_cpu;
  for (int round = 0; round < kRounds + 1; ++round) {
    Figures raw = raw_curl(url, conversation::body_text(body));
    Figures ours = our_path(view, services, url, body);
    if (round == 0) continue;  // warm-up
    raw_wall.push_back(raw.wall), raw_cpu.push_back(raw.cpu);
    ours_wall.push_back(ours.wall), ours_cpu.push_back(ours.cpu), ours_reader_cpu.push_back(ours.reader_cpu);
  }
  const double ours = median(ours_wall), raw = median(raw_wall);
  std::printf("stream path: %d pieces in %.3f s (%.0f pieces/s) from read to the page; CPU %.3f s in this process, "
              "%.3f s of it reading, parsing and emitting\n",
              kPieces, ours, kPieces / ours, median(ours_cpu), median(ours_reader_cpu));
  std::printf("raw libcurl reading and splitting the same body: %.3f s (%.0f lines/s, %.3f s CPU)\n", raw, kPieces / raw,
              median(raw_cpu));
  std::printf("ratio: wall %.2f, CPU %.2f (target <= 2.00)\n", ours / raw, median(ours_cpu) / median(raw_cpu));
  return 0;
}
