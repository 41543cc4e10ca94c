#pragma once
// What a command may use besides its arguments. Built once in main; tests build their own.
#include <memory>

#include "command/sleeper.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace zirvanta {

namespace credentials {
class CredentialStore;  // the commands that read keys include the store
}

struct Services {
  std::shared_ptr<net::HttpTransport> http;
  std::shared_ptr<credentials::CredentialStore> credentials;
  std::shared_ptr<Sleeper> sleeper;
  net::ProviderEndpoints endpoints;
};

}  // namespace zirvanta
