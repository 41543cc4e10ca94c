#include "credentials/commands.hpp"

#include "credentials/api_keys.hpp"

namespace zirvanta::credentials {

Result<std::string> get_api_key(const CommandArgs& args, CommandContext& context) {
  auto provider = args.required_string("provider");
  if (!provider) return Error{provider.error()};
  if (!context.services.credentials) return not_available(args.command());
  return answer_get_api_key(*context.services.credentials, *provider);
}

Result<std::string> save_api_key(const CommandArgs& args, CommandContext& context) {
  auto provider = args.required_string("provider");
  if (!provider) return Error{provider.error()};
  auto key = args.required_string("key");
  if (!key) return Error{key.error()};
  if (!context.services.credentials) return not_available(args.command());
  return answer_save_api_key(*context.services.credentials, *provider, *key);
}

// The arguments are read for real; the work arrives with the key checks.

Result<std::string> verify_provider_key(const CommandArgs& args, CommandContext&) {
  if (auto provider = args.required_string("provider"); !provider) return Error{provider.error()};
  if (auto key = args.required_string("key"); !key) return Error{key.error()};
  return not_available(args.command());
}

Result<std::string> verify_openai_compatible_provider(const CommandArgs& args, CommandContext&) {
  if (auto base_url = args.required_string("baseUrl"); !base_url) return Error{base_url.error()};
  if (auto key = args.required_string("key"); !key) return Error{key.error()};
  return not_available(args.command());
}

Result<std::string> list_openai_compatible_models(const CommandArgs& args, CommandContext&) {
  if (auto provider_id = args.required_string("providerId"); !provider_id) return Error{provider_id.error()};
  if (auto base_url = args.optional_string("baseUrl"); !base_url) return Error{base_url.error()};
  return not_available(args.command());
}

}  // namespace zirvanta::credentials
