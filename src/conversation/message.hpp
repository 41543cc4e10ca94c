#pragma once
// The chat message record of the dispatch, under the name the conversation code uses.
#include "dispatch/records.hpp"

namespace zirvanta::conversation {

using Message = zirvanta::Message;
using zirvanta::json_array_of_messages;

}  // namespace zirvanta::conversation
