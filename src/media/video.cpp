/*
 * Starts a video job at OpenAI or Gemini and waits for the address of the finished video.
 * generate_video_url picks the road; each road reads its key, posts the creation request, takes
 * the job's id or name from the answer and builds a Poll from it. poll_until_done then runs the
 * shared loop of wait, fetch and judge, where the road's judge function decides whether the job
 * goes on, has failed or has an address. The video itself is not fetched here.
 */
#include "media/video.hpp"

#include <algorithm>
#include <cstdio>

#include "credentials/credential_store.hpp"
#include "media/json_walk.hpp"
#include "net/providers.hpp"

namespace zirvanta::media {

DataUrlParts split_data_url(const std::string& url) {
  const std::size_t comma = url.find(',');
  // With no comma, or with a second one as in "a,b,c", the text is not split at all.
  if (comma == std::string::npos || url.find(',', comma + 1) != std::string::npos) return {url, "image/png"};
  // The head ends at the first semicolon or at the comma, whichever comes first:
  // "data:image/jpeg;base64,AAAA" gives the head "data:image/jpeg", the type "image/jpeg" and the
  // data "AAAA". Without a semicolon find gives npos, and min falls back to the comma.
  const std::string head = url.substr(0, std::min(url.find(';'), comma));
  const std::size_t colon = head.find(':');
  if (colon == std::string::npos) return {url.substr(comma + 1), "image/png"};
  // The type runs from the first colon to a second one, if there is one: the head "data:a:b" gives
  // "a".
  const std::size_t end = head.find(':', colon + 1);
  return {url.substr(comma + 1), head.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1)};
}

nlohmann::json openai_video_body(const std::string& model, const std::string& prompt) {
  return {{"model", model}, {"prompt", prompt}, {"size", "1280x720"}};
}

nlohmann::json veo_body(const std::string& prompt, const std::optional<std::string>& image_url,
                        const std::optional<std::string>& aspect_ratio) {
  nlohmann::json instance = {{"prompt", prompt}};
  // Absent options are left out of the body altogether instead of being sent as null.
  if (image_url) {
    DataUrlParts image = split_data_url(*image_url);
    instance["image"] = {{"bytesBase64Encoded", image.data}, {"mimeType", image.mime_type}};
  }
  nlohmann::json parameters = {{"sampleCount", 1}};
  if (aspect_ratio) parameters["aspectRatio"] = *aspect_ratio;
  return {{"instances", nlohmann::json::array({instance})}, {"parameters", parameters}};
}

Verdict judge_openai_job(const nlohmann::json& answer) {
  const nlohmann::json& status = member(answer, "status");
  // A missing or non-text status counts as still processing, so such an answer only uses up one
  // turn of the poll.
  const std::string state = status.is_string() ? status.get<std::string>() : "processing";
  if (state == "completed") {
    const nlohmann::json& url = path(answer, {"video", "url"});
    return Result<std::string>(url.is_string() ? url.get<std::string>() : std::string());
  }
  if (state == "failed") return Result<std::string>(Error{"Sora generation failed."});
  return std::nullopt;
}

namespace {

// The `uri` of the first element's `video`, when `list` has a first element and that is a text.
const nlohmann::json& first_video_uri(const nlohmann::json& list) { return path(list, {0, "video", "uri"}); }

}  // namespace

Verdict judge_veo_operation(const nlohmann::json& answer) {
  const nlohmann::json& done = member(answer, "done");
  // Only a boolean true ends the wait; a missing `done` or a text "true" means the operation is
  // still running.
  if (!done.is_boolean() || !done.get<bool>()) return std::nullopt;
  const nlohmann::json& response = member(answer, "response");
  print_line("🎉 Job Complete. Response: " + compact_json(response));
  // The address may sit in either of two answer shapes, and the first one holding a text wins.
  // When neither does, the error quotes the whole response so that its shape can be seen.
  for (const nlohmann::json* uri : {&first_video_uri(path(response, {"generateVideoResponse", "generatedSamples"})),
                                    &first_video_uri(member(response, "generatedVideos"))}) {
    if (uri->is_string()) return Result<std::string>(uri->get<std::string>());
  }
  return Result<std::string>(Error{"Video generated but URI not found. Structure: " + compact_json(response)});
}

Result<std::string> poll_until_done(net::HttpTransport& transport, Sleeper& sleeper, const Poll& poll) {
  for (std::int32_t count = 0;;) {
    if (count >= poll.limit) return Error{poll.timeout_text};
    // Counted before the steps that can skip the rest of the round, so answers that are not JSON
    // still use up the limit. With 5-second waits, 60 turns are 300 seconds of waiting and 24
    // turns are 120, with the time of the requests on top.
    ++count;
    // A false return means the wait was interrupted, which main arranges through before_exit, so a
    // closing application does not sit out the interval.
    if (!sleeper.sleep_for(kVideoPollInterval)) return Error{"The application is closing."};
    ZIRVANTA_TRY(answer, net::fetch(transport, poll.status_request, kVideoJobAnswerBytes));
    // What is read here is logged and may become an error text.
    nlohmann::json parsed = nlohmann::json::parse(net::hide_keys(std::move(answer->body), poll.status_request), nullptr, false);
    if (parsed.is_discarded()) continue;
    if (Verdict verdict = poll.judge(parsed)) return std::move(*verdict);
  }
}

namespace {

Result<std::string> run_openai_job(const Services& services, const VideoGenRequest& request) {
  const net::Provider& openai = *net::find_provider("openai");
  ZIRVANTA_TRY(key, credentials::read_stored_key(*services.credentials, std::string(openai.id)));
  // Built once, because the creation request and every status request carry the same header.
  const net::HttpHeader authorization = net::key_header(openai.route, *key);
  const net::HttpRequest create{.method = "POST",
                                .url = net::api_root(services.endpoints, openai) + "/videos",
                                .headers = {authorization, {"Content-Type", "application/json"}},
                                .body = compact_json(openai_video_body(request.model, request.prompt))};
  ZIRVANTA_TRY(answer, net::fetch(*services.http, create, kVideoJobAnswerBytes));
  if (!is_success(answer->status)) return Error{"OpenAI Sora Error: " + net::lossy_utf8(answer->body)};
  ZIRVANTA_TRY(job, decode_answer_body(answer->body));
  const nlohmann::json& id = member(*job, "id");
  if (!id.is_string()) return Error{"No Video ID returned"};

  Poll poll{{}, kOpenAiVideoPollLimit, "Video generation timed out", &judge_openai_job};
  // The status address is the creation address with the job's id behind it, so the id "abc" is
  // polled at ".../videos/abc".
  poll.status_request.url = create.url + "/" + id.get<std::string>();
  poll.status_request.headers = {authorization};
  return poll_until_done(*services.http, *services.sleeper, poll);
}

Result<std::string> run_veo_operation(const Services& services, const VideoGenRequest& request) {
  // Unlike the OpenAI road, this one also accepts a key stored under the provider's alias. The
  // store's own error is dropped, and the user gets the settings hint instead.
  std::optional<std::string> key = stored_video_key(*services.credentials, *net::find_provider("gemini"));
  if (!key) return Error{"Please set the Google/Gemini API Key in settings."};
  const net::HttpRequest create{.method = "POST",
                                .url = net::gemini_model_url(services.endpoints, request.model, "predictLongRunning", *key),
                                .headers = {{"Content-Type", "application/json"}},
                                .body = compact_json(veo_body(request.prompt, request.image_url, request.aspect_ratio)),
                                .query_carries_key = true};
  ZIRVANTA_TRY(answer, net::fetch(*services.http, create, kVideoJobAnswerBytes));
  if (!is_success(answer->status)) {
    const std::string body = net::lossy_utf8(answer->body);
    print_line("❌ Gemini API Error: " + body);
    return Error{"Gemini Veo Error: " + body};
  }
  // hide_keys runs before the parse because the decoded operation is printed on the next line.
  ZIRVANTA_TRY(operation, decode_answer_body(net::hide_keys(std::move(answer->body), create)));
  print_line("✅ Gemini Job Started: " + compact_json(*operation));
  const nlohmann::json& name = member(*operation, "name");
  if (!name.is_string()) return Error{"No Operation Name"};

  Poll poll{{}, kVeoPollLimit, "Gemini Veo timeout", &judge_veo_operation};
  // The operation's name is used as a path below the API root. The key goes into the query, so the
  // flag set next must stay with it; poll_until_done also hands this request to hide_keys for each
  // answer.
  poll.status_request.url =
      net::api_root(services.endpoints, *net::find_provider("gemini")) + "/" + name.get<std::string>() + "?key=" + *key;
  poll.status_request.query_carries_key = true;
  return poll_until_done(*services.http, *services.sleeper, poll);
}

}  // namespace

std::optional<std::string> stored_video_key(credentials::CredentialStore& store, const net::Provider& provider) {
  for (std::string_view entry : {provider.id, provider.alias}) {
    // A provider without an alias has an empty one, which is no entry to look up.
    if (entry.empty()) continue;
    // Any failed read, whatever its reason, moves on to the next entry, so the id's key wins when
    // both are stored.
    if (Result<std::string> key = credentials::read_stored_key(store, std::string(entry))) return std::move(*key);
  }
  return std::nullopt;
}

Result<std::string> generate_video_url(const Services& services, const VideoGenRequest& request) {
  const net::Provider* provider = net::find_provider(request.provider);
  // Compares record addresses, so every id that resolves to the OpenAI record matches. "openai"
  // has to be in the table: if it were not, both sides would be null for an unknown id, and that
  // id would take this road.
  if (provider == net::find_provider("openai")) return run_openai_job(services, request);
  if (provider && provider->route == net::ProviderRoute::kGemini) return run_veo_operation(services, request);
  return Error{"Provider " + request.provider + " not supported for video"};
}

// Written by length, so a NUL inside the text does not cut the line short, and flushed so that it
// shows at once when standard output is a pipe or a file.
void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace zirvanta::media
