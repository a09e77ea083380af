// The relay's SQLite file: the games, their seats and the messages not yet received by every
// other player. Written by one thread (the SQLite backend's StoreWriter); read whole at start-up,
// where whatever cannot be read is refused and reported instead of stopping the relay.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace relay {

struct StoredSeat {
  std::string code;
  int delivered = 0;  // messages 1..delivered were received by every other player and are gone
  std::vector<std::string> messages;  // delivered + 1, delivered + 2, ...
  std::string name;  // from his join message, for a quit the relay may post for him
  int left = 0;      // 0 present, 1 he posted his quit, 2 the relay posted it for him
};

struct StoredGame {
  std::string id;
  int players = 0;
  bool is_public = false;
  bool finished = false;
  std::vector<StoredSeat> seats;  // seats[k] is player k + 1
  std::int64_t active = 0;  // last post or seat, in seconds since 1970; 0 = not known
};

// What start-up found in the file.
struct LoadReport {
  int games = 0, messages = 0;  // recovered
  int games_refused = 0, seats_refused = 0, messages_refused = 0;
  int messages_repaired = 0;  // held characters no message may hold; stored without them
  std::string unreadable;     // why the file could not be read as a store; empty when it could
  std::string moved_to;       // where the unreadable file went
  bool damaged() const {
    return games_refused + seats_refused + messages_refused + messages_repaired > 0 || !unreadable.empty();
  }
  // One line for the operator, naming the file.
  std::string text(const std::string& path) const;
};

class Statement;

class SqliteStore {
 public:
  // Opens (or creates) the store at path and reads it into games. A file that is not a store
  // or is damaged is moved aside (path + ".damaged") and a new one holds what could be read;
  // rows that cannot be read are refused and removed. Throws std::runtime_error only when the
  // file cannot be opened or written at all (permissions, a full disk).
  SqliteStore(const std::string& path, std::vector<StoredGame>& games, LoadReport& report);
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // Writes; each throws std::runtime_error when SQLite fails (the caller rolls back).
  void begin();
  void commit();
  void rollback() noexcept;
  void add_game(const std::string& id, int players, bool is_public);
  void add_seat(const std::string& id, int player, const std::string& code);
  void add_message(const std::string& id, int player, int seq, const std::string& body);
  void finish(const std::string& id);
  // What the relay must still know of a player once his messages are gone: his name and
  // whether he left (left as in StoredSeat).
  void set_player(const std::string& id, int player, const std::string& name, int left);
  void remove(const std::string& id);
  // Messages 1..through of (id, player) were received by every other player.
  void deliver(const std::string& id, int player, int through);
  // A write that changes nothing: whether the store can write again after a failure.
  void probe();
  // Between transactions: keeps the write-ahead log short and gives free pages back to the
  // file system a step at a time (see the .cpp). True while steps remain: call it again soon.
  bool maintain() noexcept;

 private:
  void open(const std::string& path);
  void create_schema();
  void prepare();
  void close() noexcept;
  void exec(const char* sql);
  void load(std::vector<StoredGame>& games, LoadReport& report);
  void replace_all(const std::vector<StoredGame>& games);
  void use_incremental_vacuum();
  int free_pages() noexcept;
  void checkpoint_loop();
  static int on_wal_commit(void* self, sqlite3* db, const char* name, int pages);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> touch_game_, insert_game_, insert_seat_, insert_message_, finish_game_, delete_game_,
      delete_seats_, delete_messages_, mark_delivered_, delete_delivered_, update_player_, begin_, commit_;
  std::atomic<int> wal_pages_{0};   // frames in the log after the last commit
  std::atomic<int> wal_copied_{0};  // of those, copied into the database by a checkpoint
  bool vacuuming_ = false;  // free pages are being given back; the log is cut to nothing after
  bool deleted_ = false;    // rows were deleted since free pages were last counted
  std::chrono::steady_clock::time_point counted_{};  // when free pages were last counted
  std::mutex checkpointing_;
  std::thread checkpointer_;
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool checkpoint_stop_ = false;
};

}  // namespace relay
