/*
 * Pairs each command with a record whose static read must succeed before the body can be called,
 * so a body gets its arguments already typed. The bodies take the record by const reference and
 * return JSON text or an error.
 */
#pragma once
// The chat and title commands: each one's argument record, read from the call in one place, and
// its body.
#include <optional>
#include <string>
#include <vector>

#include "command/command.hpp"
#include "conversation/message.hpp"

namespace zirvanta::conversation {

struct StreamTextArgs {
  std::vector<Message> messages;
  std::string model;
  ProviderTarget target;
  // Handed to StreamEvents, which passes it along with each event of this call.
  std::optional<std::string> stream_id;
  static Result<StreamTextArgs> read(const CommandArgs& args);
};

struct GenerateTitleArgs {
  std::string prompt;
  // An absent model or provider reaches title_by_provider as absent, not as an empty text.
  std::optional<std::string> model;
  std::optional<std::string> provider;
  static Result<GenerateTitleArgs> read(const CommandArgs& args);
};

struct GenerateTitleWithTargetArgs {
  std::string prompt;
  std::string model;
  ProviderTarget target;
  static Result<GenerateTitleWithTargetArgs> read(const CommandArgs& args);
};

Result<std::string> stream_text(const StreamTextArgs& args, CommandContext& context);
Result<std::string> generate_title(const GenerateTitleArgs& args, CommandContext& context);
Result<std::string> generate_title_with_target(const GenerateTitleWithTargetArgs& args, CommandContext& context);

}  // namespace zirvanta::conversation
