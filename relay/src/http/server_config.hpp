// What the operator sets for the relay's HTTP side: where it listens, what the directory file
// says, how long polls are held and requests may take, and the limits per client address.
#pragma once

#include "admission.hpp"
#include "client_address.hpp"
#include "fair_share.hpp"

#include <string>
#include <vector>

namespace relay {

struct Config {
  std::string listen = "127.0.0.1";
  int port = 8080;
  std::string public_host;  // host[:port] the directory file names; empty = listen address
  int threads = 0;          // 0 = one per processor
  int hold_ms = 2500;       // longest wait of a poll for a message that is not there yet
  int poll_step = 9;        // ":sysregpon"/":sysmaxpon": the game's watchdog period in half-seconds
  int request_timeout_ms = 5000;  // a request must arrive whole within this time
  std::string relay_path = "/relay";
  char method_letter = 'G';  // "G": the game sends GET, "P": POST
  std::string http_version = "1.0";
  std::string closure_notice;  // "#" line of the directory file
  int expiry_year = 0;         // "{year}" on the relay line; 0 = none
  int sweep_seconds = 30;      // how often idle games and vanished players are looked for
  int backend_threads = 0;     // threads that call a backend that may block (Redis); 0 = in place
  int backend_queue = 2048;    // calls waiting for those threads; beyond, requests get 503
  AdmissionLimits admission;   // connections and new games, for everybody
  FairShareLimits fair_share;  // per client address
  // /metrics: "" on the main port for loopback peers only, "off", or host:port of its own.
  std::string metrics_listen;
  std::vector<Address> trusted_proxies;  // their X-Forwarded-For names the client
};

}  // namespace relay
