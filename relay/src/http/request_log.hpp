// What the log says about a request. At info level it holds no message text and no GameID: a
// game shows as a short tag keyed per process, the same for all requests of one game in one
// run, so that one game can be followed without the log naming it. Debug shows the request as
// written, game codes hidden.
#pragma once

#include "protocol.hpp"

#include <string>
#include <string_view>

namespace relay {

// 8 hexadecimal digits of an HMAC-SHA256 of the GameID under a random key of this process.
std::string game_tag(std::string_view game_id);

// The request for the log: kind, numbers and game tag (detailed = false), or the target with
// game codes hidden (detailed = true). Control bytes become spaces either way.
std::string request_summary(const HttpRequest& request, const Params& params, bool detailed);

}  // namespace relay
