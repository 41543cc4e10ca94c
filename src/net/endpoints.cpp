// Provider origins from a test build's command line. Nothing here exists in a shipped build.
#include "net/endpoints.hpp"

#ifdef ZIRVANTA_TEST_BUILD
#include <nlohmann/json.hpp>

#include "platform/json_string.hpp"

namespace zirvanta::net {
namespace {

// Ties a JSON member name to the field it sets, through a pointer to member, so reading and
// writing share one table.
struct Member {
  const char* name;
  std::string ProviderEndpoints::*origin;
};

// An origin missing here can neither be overridden nor appear in endpoints_json; the order of the
// rows is the order of the output.
constexpr Member kMembers[] = {
    {"openai", &ProviderEndpoints::openai},
    {"groq", &ProviderEndpoints::groq},
    {"deepseek", &ProviderEndpoints::deepseek},
    {"perplexity", &ProviderEndpoints::perplexity},
    {"openrouter", &ProviderEndpoints::openrouter},
    {"anthropic", &ProviderEndpoints::anthropic},
    {"gemini", &ProviderEndpoints::gemini},
    {"local_model_server", &ProviderEndpoints::local_model_server},
};

}  // namespace

Result<ProviderEndpoints> override_endpoints(const ProviderEndpoints& base, std::string_view json) {
  // With exceptions switched off, a text that does not parse comes back as a discarded value.
  const nlohmann::json overrides = nlohmann::json::parse(json, nullptr, false);
  if (overrides.is_discarded() || !overrides.is_object()) {
    return Error{"the provider origins are not a JSON object"};
  }
  // Fields that the JSON does not name keep their value from `base`; an empty object gives `base`
  // back.
  ProviderEndpoints endpoints = base;
  for (const auto& [name, value] : overrides.items()) {
    const Member* member = nullptr;
    for (const auto& known : kMembers) {
      if (name == known.name) member = &known;
    }
    if (!member) return Error{"unknown provider origin `" + name + "`"};
    if (!value.is_string()) return Error{"the origin of `" + name + "` is not a text"};
    std::string origin = value.get<std::string>();
    const bool http = origin.rfind("http://", 0) == 0 && origin.size() > 7;
    const bool https = origin.rfind("https://", 0) == 0 && origin.size() > 8;
    if (!http && !https) {
      return Error{"the origin of `" + name + "` is not an http or https origin"};
    }
    if (origin.back() == '/') origin.pop_back();
    endpoints.*(member->origin) = origin;
  }
  return endpoints;
}

std::string endpoints_json(const ProviderEndpoints& endpoints) {
  nlohmann::ordered_json all = nlohmann::ordered_json::object();
  // ordered_json keeps the order of insertion.
  for (const auto& member : kMembers) all[member.name] = endpoints.*(member.origin);
  return platform::compact_json(all);
}

}  // namespace zirvanta::net
#endif
