/*
 * Reads the raw arguments of a chat or title command into a typed record, then runs the command on
 * that record. Each read pairs a key of the call with the kind of value it must hold and hands the
 * results to gather; each body passes the fields on to the streaming or title code. A failure at
 * either step is returned in place of the JSON text that a successful command gives back.
 */
#include "conversation/commands.hpp"

#include "conversation/stream_chat.hpp"
#include "conversation/titles.hpp"
#include "platform/json_string.hpp"

namespace zirvanta::conversation {

Result<StreamTextArgs> StreamTextArgs::read(const CommandArgs& args) {
  // The results carry no field names, so they stand in the order the struct declares its fields:
  // messages, model, target, stream id.
  return gather<StreamTextArgs>(args.record("messages", &read_message_list), args.required_string("model"),
                                args.record("target", &read_provider_target), args.optional_string("streamId"));
}

Result<GenerateTitleArgs> GenerateTitleArgs::read(const CommandArgs& args) {
  return gather<GenerateTitleArgs>(args.required_string("prompt"), args.optional_string("model"),
                                   args.optional_provider_id("provider"));
}

Result<GenerateTitleWithTargetArgs> GenerateTitleWithTargetArgs::read(const CommandArgs& args) {
  return gather<GenerateTitleWithTargetArgs>(args.required_string("prompt"), args.required_string("model"),
                                             args.record("target", &read_provider_target));
}

Result<std::string> stream_text(const StreamTextArgs& args, CommandContext& context) {
  ChatRequest chat{args.messages, args.model, args.target.provider_id, args.target.base_url};
  ZIRVANTA_TRY(done, stream_chat(context.services, chat, StreamEvents{*context.events, args.stream_id}));
  // The answer's text has already gone out as events, so the command's own result is just the JSON
  // literal null.
  return std::string("null");
}

Result<std::string> generate_title(const GenerateTitleArgs& args, CommandContext& context) {
  ZIRVANTA_TRY(title, title_by_provider(context.services, args.prompt, args.model, args.provider));
  // Going through a JSON string quotes and escapes the title: Say "hi" comes back as "Say \"hi\"".
  return platform::compact_json(nlohmann::json(*title));
}

Result<std::string> generate_title_with_target(const GenerateTitleWithTargetArgs& args, CommandContext& context) {
  ZIRVANTA_TRY(title, title_for_target(context.services, args.prompt, args.model, args.target.provider_id,
                                       args.target.base_url));
  return platform::compact_json(nlohmann::json(*title));
}

}  // namespace zirvanta::conversation
