/*
 * Stub that reports Redis as not built and returns no backend.
 */
#include "backend.hpp"

namespace relay {

std::unique_ptr<Backend> make_redis_backend(const Limits&, const std::string&, std::string& error) {
  error = "Redis support is not built yet";
  return nullptr;
}

}  // namespace relay
