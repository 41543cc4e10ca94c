#pragma once
// The provider origins every keyed request goes to. Compiled in: in a shipped build nothing (no
// environment variable, flag or file) can point a keyed request elsewhere. Native tests pass their
// own value; the test build may take overrides from its command line.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace zirvanta::net {

struct ProviderEndpoints {
  std::string openai = "https://api.openai.com";
  std::string groq = "https://api.groq.com";
  std::string deepseek = "https://api.deepseek.com";
  std::string perplexity = "https://api.perplexity.ai";
  std::string openrouter = "https://openrouter.ai";
  std::string anthropic = "https://api.anthropic.com";
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string local_model_server = "http://localhost:11434";
};

#ifdef ZIRVANTA_TEST_BUILD
/// Test builds only: `base` with the origins that `json` names put in their place, e.g.
/// {"openai": "http://127.0.0.1:41000", "local_model_server": "http://127.0.0.1:41001"}. The
/// members are the field names above; an unknown member, or a value that is not an http or https
/// origin, is an error. A trailing "/" is dropped.
Result<ProviderEndpoints> override_endpoints(const ProviderEndpoints& base, std::string_view json);
/// Every origin as one JSON object with those member names (what the test build's page reads).
std::string endpoints_json(const ProviderEndpoints& endpoints);
#endif

}  // namespace zirvanta::net
