#include "conversation/commands.hpp"

#include "conversation/stream_chat.hpp"
#include "conversation/titles.hpp"

namespace zirvanta::conversation {

namespace {

// A record argument read by `reader`; its error follows the argument error of `key`.
template <typename T>
Result<T> read_arg(const CommandArgs& args, const Result<nlohmann::json>& value, const std::string& key,
                   Result<T> (*reader)(const nlohmann::json&)) {
  if (!value) return Error{value.error()};
  Result<T> read = reader(*value);
  if (!read) return Error{args.error(key, read.error())};
  return read;
}

}  // namespace

Result<std::string> stream_text(const CommandArgs& args, CommandContext& context) {
  auto messages = read_arg(args, args.required_value("messages"), "messages", &read_messages);
  if (!messages) return Error{messages.error()};
  auto model = args.required_string("model");
  if (!model) return Error{model.error()};
  auto target = read_arg(args, args.required_value("target"), "target", &read_target);
  if (!target) return Error{target.error()};
  auto stream_id = args.optional_string("streamId");
  if (!stream_id) return Error{stream_id.error()};

  ChatRequest chat{std::move(*messages), *model, target->provider_id, target->base_url};
  auto done = stream_chat(context.services, chat, StreamEvents{*context.events, *stream_id});
  if (!done) return Error{done.error()};
  return std::string("null");
}

Result<std::string> generate_title(const CommandArgs& args, CommandContext& context) {
  auto prompt = args.required_string("prompt");
  if (!prompt) return Error{prompt.error()};
  auto model = args.optional_string("model");
  if (!model) return Error{model.error()};
  auto provider = args.optional_string("provider");
  if (!provider) return Error{provider.error()};
  auto title = title_by_provider(context.services, *prompt, *model, *provider);
  if (!title) return Error{title.error()};
  return nlohmann::json(*title).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<std::string> generate_title_with_target(const CommandArgs& args, CommandContext& context) {
  auto prompt = args.required_string("prompt");
  if (!prompt) return Error{prompt.error()};
  auto model = args.required_string("model");
  if (!model) return Error{model.error()};
  auto target = read_arg(args, args.required_value("target"), "target", &read_target);
  if (!target) return Error{target.error()};
  auto title = title_for_target(context.services, *prompt, *model, target->provider_id, target->base_url);
  if (!title) return Error{title.error()};
  return nlohmann::json(*title).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zirvanta::conversation
