#pragma once
// The two video roads: OpenAI jobs and Veo long-running operations, polled until they end.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "command/services.hpp"
#include "command/sleeper.hpp"
#include "media/requests.hpp"
#include "net/http.hpp"
#include "net/providers.hpp"
#include "platform/result.hpp"

namespace zirvanta::media {

inline constexpr std::chrono::milliseconds kVideoPollInterval{5000};
/// The longest answer read about a video job (its creation and each status): the video comes apart.
inline constexpr std::size_t kVideoJobAnswerBytes = std::size_t{1} << 20;
inline constexpr int kOpenAiVideoPollLimit = 60;
inline constexpr int kVeoPollLimit = 24;

struct DataUrlParts {
  std::string data;
  std::string mime_type;
};

/// The Base64 data and media type of an input image: exactly one comma splits head and data;
/// any other text is all data, typed "image/png".
DataUrlParts split_data_url(const std::string& url);

nlohmann::json openai_video_body(const std::string& model, const std::string& prompt);
nlohmann::json veo_body(const std::string& prompt, const std::optional<std::string>& image_url,
                        const std::optional<std::string>& aspect_ratio);

/// What a status answer decides: nothing while the job runs, else the command's answer.
using Verdict = std::optional<Result<std::string>>;

Verdict judge_openai_job(const nlohmann::json& answer);
/// Writes the finished operation's response to standard output before judging it.
Verdict judge_veo_operation(const nlohmann::json& answer);

struct Poll {
  net::HttpRequest status_request;
  int limit = 0;
  std::string timeout_text;
  std::function<Verdict(const nlohmann::json& answer)> judge;
};

/// Before each of at most `limit` status requests: one wait of the poll interval. A send failure
/// ends the poll; an answer of any status is judged, one that is not JSON only costs its turn.
Result<std::string> poll_until_done(net::HttpTransport& transport, Sleeper& sleeper, const Poll& poll);

/// The key the video roads read for `provider`: the one stored under its id, else the one under
/// its alias ("gemini", else "google"); nothing when neither can be read.
std::optional<std::string> stored_video_key(credentials::CredentialStore& store, const net::Provider& provider);

/// The finished video's address: an OpenAI job for "openai", a Veo operation for "gemini" and
/// "google"; the command's error text otherwise.
Result<std::string> generate_video_url(const Services& services, const VideoGenRequest& request);

/// One line to standard output (the video road's log).
void print_line(const std::string& line);

}  // namespace zirvanta::media
