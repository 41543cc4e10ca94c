/*
 * Holds one set of test settings behind a mutex; entries are appended to one file and scripted
 * answers looked up in another.
 */
#include "platform/services/test_hooks.hpp"

#ifdef ZIRVANTA_TEST_BUILD
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/json_string.hpp"

namespace zirvanta::platform::test_hooks {

namespace {
std::mutex mutex;
Settings settings;
}  // namespace

void configure(Settings given) {
  std::lock_guard lock(mutex);
  settings = std::move(given);
}

bool recording() {
  std::lock_guard lock(mutex);
  return !settings.record_file.empty();
}

void record(const nlohmann::json& entry) {
  std::lock_guard lock(mutex);
  if (settings.record_file.empty()) return;
  std::ofstream out(settings.record_file, std::ios::app);
  out << compact_json(entry) << '\n';
}

std::optional<nlohmann::json> answer(const std::string& kind) {
  std::string path;
  {
    // Only the path is copied under the lock; the file is read without it.
    std::lock_guard lock(mutex);
    path = settings.answers_file;
  }
  if (path.empty()) return std::nullopt;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a missing or malformed file yields a discarded value, which is no object
  // and so gives no answer.
  nlohmann::json answers = nlohmann::json::parse(text.str(), nullptr, false);
  if (!answers.is_object() || !answers.contains(kind)) return std::nullopt;
  return answers[kind];
}

}  // namespace zirvanta::platform::test_hooks
#endif
