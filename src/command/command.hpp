#pragma once
// A command body: a function from its arguments and context to the text of its answer (JSON, or
// the raw bytes of a bytes answer) or an error text. Bodies run on a task thread (see Runs), never on the main thread.
#include <functional>
#include <memory>
#include <string>

#include "command/services.hpp"
#include "platform/command_args.hpp"
#include "platform/ipc.hpp"
#include "platform/result.hpp"

namespace zirvanta {

struct CommandContext {
  std::shared_ptr<platform::EventSink> events;  // the calling window's listeners
  const Services& services;                     // kept alive by the task for as long as it runs
};

using CommandBody = std::function<Result<std::string>(const CommandArgs& args, CommandContext& context)>;

/// How a body's answer text reaches the page: as the JSON it is, or as raw bytes that the page
/// gets as a Uint8Array (large binary answers, which as JSON text would cost several times their size).
enum class AnswerForm { json, bytes };

/// Where a body runs: on a thread of its own (it may block for minutes: a stream, a poll, a
/// request), or on one of a few threads shared by short bodies, which spares them the start of a
/// thread.
enum class Runs { own_thread, shared_thread };

/// One row of a command table: the name the page calls, matched byte for byte.
struct CommandEntry {
  std::string name;
  CommandBody body;
  AnswerForm answer = AnswerForm::json;
  Runs runs = Runs::own_thread;
};

/// The table body of a command with a typed argument record: `Args::read` reads the record from
/// the call, and its argument error answers the call before `body` runs.
template <typename Args>
CommandBody with_args(Result<std::string> (*body)(const Args& args, CommandContext& context)) {
  return [body](const CommandArgs& call_args, CommandContext& context) -> Result<std::string> {
    ZIRVANTA_TRY(args, Args::read(call_args));
    return body(*args, context);
  };
}

}  // namespace zirvanta
