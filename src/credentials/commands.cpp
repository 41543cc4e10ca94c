/*
 * Connects the provider-key commands to the code that does their work. Each argument record has a
 * read function that takes its fields from the call by their JSON names, and each command body
 * then passes the record on with the services from the context. The bodies return JSON text, and
 * errors from the layers below go back to the caller. The service pointers are dereferenced
 * without a check, so the context must have them set.
 */
#include "credentials/commands.hpp"

#include "credentials/api_keys.hpp"
#include "credentials/model_listing.hpp"
#include "credentials/verification.hpp"

namespace zirvanta::credentials {

Result<GetApiKeyArgs> GetApiKeyArgs::read(const CommandArgs& args) {
  return gather<GetApiKeyArgs>(args.required_provider_id("provider"));
}

// The reads are passed in the order the record declares its fields; keep both in step. Saving and
// verifying share this record, so a change here reaches both commands.
Result<ProviderKeyArgs> ProviderKeyArgs::read(const CommandArgs& args) {
  return gather<ProviderKeyArgs>(args.required_provider_id("provider"), args.required_string("key"));
}

Result<VerifyOpenAiCompatibleProviderArgs> VerifyOpenAiCompatibleProviderArgs::read(const CommandArgs& args) {
  return gather<VerifyOpenAiCompatibleProviderArgs>(args.required_string("baseUrl"), args.required_string("key"));
}

// Only baseUrl may be absent; list_configured_models then gets an empty optional and leaves the
// choice of address to resolve_base_url.
Result<ListOpenAiCompatibleModelsArgs> ListOpenAiCompatibleModelsArgs::read(const CommandArgs& args) {
  return gather<ListOpenAiCompatibleModelsArgs>(args.required_provider_id("providerId"), args.optional_string("baseUrl"));
}

Result<std::string> get_api_key(const GetApiKeyArgs& args, CommandContext& context) {
  return answer_get_api_key(*context.services.credentials, args.provider);
}

// An empty key is a valid argument and deletes the stored entry instead of storing an empty
// secret.
Result<std::string> save_api_key(const SaveApiKeyArgs& args, CommandContext& context) {
  return answer_save_api_key(*context.services.credentials, args.provider, args.key);
}

// A key that does not pass is a normal answer, false, and not an error. The key comes from the
// call, so the store is not consulted.
Result<std::string> verify_provider_key(const VerifyProviderKeyArgs& args, CommandContext& context) {
  const Services& services = context.services;
  return std::string(check_provider_key(*services.http, services.endpoints, args.provider, args.key) ? "true" : "false");
}

// Success answers with the model list that the check fetched, so the caller needs no second
// request to show it.
Result<std::string> verify_openai_compatible_provider(const VerifyOpenAiCompatibleProviderArgs& args,
                                                      CommandContext& context) {
  ZIRVANTA_TRY(models, verify_openai_compatible(*context.services.http, args.base_url, args.key));
  return remote_models_json(*models);
}

Result<std::string> list_openai_compatible_models(const ListOpenAiCompatibleModelsArgs& args, CommandContext& context) {
  const Services& services = context.services;
  ZIRVANTA_TRY(models, list_configured_models(*services.http, *services.credentials, services.endpoints,
                                              args.provider_id, args.base_url));
  return remote_models_json(*models);
}

}  // namespace zirvanta::credentials
