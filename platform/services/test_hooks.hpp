#pragma once
// Test builds only: native dialogs answered from a file the test writes, and a record of what
// would have reached the user's desktop (dialogs shown, links handed to the system, downloads).
// The shipped build compiles none of it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zirvanta::platform::test_hooks {

#ifdef ZIRVANTA_TEST_BUILD
struct Settings {
  std::string answers_file;  // JSON object: "save", "open", "message", "question" answers
  std::string record_file;   // one JSON object per line
};
void configure(Settings settings);
bool recording();
void record(const nlohmann::json& entry);
/// The scripted answer for a dialog of `kind`, read afresh each time; nothing leaves it open.
std::optional<nlohmann::json> answer(const std::string& kind);
#else
inline bool recording() { return false; }
inline void record(const nlohmann::json&) {}
inline std::optional<nlohmann::json> answer(const std::string&) { return std::nullopt; }
#endif

}  // namespace zirvanta::platform::test_hooks
