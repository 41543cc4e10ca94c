#pragma once
// The provider origins every keyed request goes to. Compiled in: in a shipped build nothing (no
// environment variable, flag or file) can point a keyed request elsewhere. Native tests pass their
// own value; the test build may take overrides from its command line.
#include <string>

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

}  // namespace zirvanta::net
