#include "platform/page_scripts.hpp"

#define ZIRVANTA_SCRIPT(name)                                                         \
  extern "C" const char zirvanta_script_##name##_begin[], zirvanta_script_##name##_end[]; \
  std::string_view name() {                                                           \
    return {zirvanta_script_##name##_begin,                                           \
            static_cast<std::size_t>(zirvanta_script_##name##_end - zirvanta_script_##name##_begin)}; \
  }

namespace zirvanta::platform::page_scripts {
ZIRVANTA_SCRIPT(bridge)
ZIRVANTA_SCRIPT(shell_links)
ZIRVANTA_SCRIPT(opener_links)
ZIRVANTA_SCRIPT(dialogs)
}  // namespace zirvanta::platform::page_scripts
