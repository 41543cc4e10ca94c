#include "credentials/commands.hpp"

#include "credentials/api_keys.hpp"
#include "credentials/model_listing.hpp"
#include "credentials/verification.hpp"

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

Result<std::string> verify_provider_key(const CommandArgs& args, CommandContext& context) {
  auto provider = args.required_string("provider");
  if (!provider) return Error{provider.error()};
  auto key = args.required_string("key");
  if (!key) return Error{key.error()};
  const Services& services = context.services;
  if (!services.http) return not_available(args.command());
  return std::string(check_provider_key(*services.http, services.endpoints, *provider, *key) ? "true" : "false");
}

Result<std::string> verify_openai_compatible_provider(const CommandArgs& args, CommandContext& context) {
  auto base_url = args.required_string("baseUrl");
  if (!base_url) return Error{base_url.error()};
  auto key = args.required_string("key");
  if (!key) return Error{key.error()};
  if (!context.services.http) return not_available(args.command());
  auto models = verify_openai_compatible(*context.services.http, *base_url, *key);
  if (!models) return Error{models.error()};
  return remote_models_json(*models);
}

Result<std::string> list_openai_compatible_models(const CommandArgs& args, CommandContext& context) {
  auto provider_id = args.required_string("providerId");
  if (!provider_id) return Error{provider_id.error()};
  auto base_url = args.optional_string("baseUrl");
  if (!base_url) return Error{base_url.error()};
  const Services& services = context.services;
  if (!services.http || !services.credentials) return not_available(args.command());
  auto models = list_configured_models(*services.http, *services.credentials, services.endpoints, *provider_id, *base_url);
  if (!models) return Error{models.error()};
  return remote_models_json(*models);
}

}  // namespace zirvanta::credentials
