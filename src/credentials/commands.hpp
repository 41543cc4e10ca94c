#pragma once
// The provider-key commands: each one's argument record, read from the call in one place, and its
// body.
#include <optional>
#include <string>

#include "command/command.hpp"

namespace zirvanta::credentials {

struct GetApiKeyArgs {
  std::string provider;
  static Result<GetApiKeyArgs> read(const CommandArgs& args);
};

/// A provider id and a key, read in that order.
struct ProviderKeyArgs {
  std::string provider;
  std::string key;
  static Result<ProviderKeyArgs> read(const CommandArgs& args);
};
using SaveApiKeyArgs = ProviderKeyArgs;
using VerifyProviderKeyArgs = ProviderKeyArgs;

struct VerifyOpenAiCompatibleProviderArgs {
  std::string base_url;
  std::string key;
  static Result<VerifyOpenAiCompatibleProviderArgs> read(const CommandArgs& args);
};

struct ListOpenAiCompatibleModelsArgs {
  std::string provider_id;
  std::optional<std::string> base_url;
  static Result<ListOpenAiCompatibleModelsArgs> read(const CommandArgs& args);
};

Result<std::string> get_api_key(const GetApiKeyArgs& args, CommandContext& context);
Result<std::string> save_api_key(const SaveApiKeyArgs& args, CommandContext& context);
Result<std::string> verify_provider_key(const VerifyProviderKeyArgs& args, CommandContext& context);
Result<std::string> verify_openai_compatible_provider(const VerifyOpenAiCompatibleProviderArgs& args,
                                                      CommandContext& context);
Result<std::string> list_openai_compatible_models(const ListOpenAiCompatibleModelsArgs& args, CommandContext& context);

}  // namespace zirvanta::credentials
