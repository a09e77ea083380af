// The relay's Lua scripts for Redis: each request of the relay is one of them, atomic in Redis.
// Keys: zr:game:ID (a hash: players, public, seats, finished, and per player k his code ck, when
// he was last seen sk, his quit text nk, whether he left qk, how many of his messages every
// other player has received dk, the bytes his messages still held count for bk, how far player
// j has received them rj_k), zr:msgs:ID:k (player k's messages not yet received by every other
// player), zr:open:N (public games of N players waiting), zr:active (games by last use),
// zr:quiet (those of them that are finished or hold no message, by the same time).
#pragma once

namespace relay::redis_scripts {

// The order of the scripts in RedisBackend::scripts_.
enum Script { JoinStranger, Create, JoinFriend, Put, Get, Expire, CountGames, Drop };

// Before every script but kExpire: message_overhead and seat_share (seat_share.hpp), and the
// upkeep of zr:quiet. A game is filed there whenever its time in zr:active or its messages change,
// so that expiry finds the games that may go early without looking at the others.
inline constexpr const char* kQuiet = R"LUA(
local function file_quiet(g, id)
  local h = redis.call('HMGET', g, 'finished', 'seats')
  local quiet = h[1] == '1'
  if not quiet then
    quiet = true
    for k = 1, tonumber(h[2] or '0') do
      if redis.call('LLEN', 'zr:msgs:' .. id .. ':' .. k) > 0 then
        quiet = false
        break
      end
    end
  end
  local at = redis.call('ZSCORE', 'zr:active', id)
  if quiet and at then redis.call('ZADD', 'zr:quiet', at, id) else redis.call('ZREM', 'zr:quiet', id) end
end
local function touch(g, id, now)
  redis.call('ZADD', 'zr:active', now, id)
  file_quiet(g, id)
end
)LUA";

// zr:seen holds "id:player" of the games under way, scored by when the player was last seen.
inline constexpr const char* kSeat = R"LUA(
local function seat(g, id, code, now)
  local seats = tonumber(redis.call('HGET', g, 'seats')) + 1
  redis.call('HSET', g, 'seats', seats, 'c' .. seats, code, 's' .. seats, now)
  redis.call('ZADD', 'zr:seen', now, id .. ':' .. seats)
  touch(g, id, now)
  return seats
end
)LUA";

// The relay posts player p's quit for him ('n'..p: his quit text from his join message) and
// finishes the game; 'q'..p = 2 marks that he was given up ('q'..p = 1: he posted his own quit).
// It is no activity: the game keeps its time.
inline constexpr const char* kLeave = R"LUA(
local function leave(g, id, p, fallback)
  local text = redis.call('HGET', g, 'n' .. p) or fallback
  redis.call('RPUSH', 'zr:msgs:' .. id .. ':' .. p, text)
  redis.call('HINCRBY', g, 'b' .. p, message_overhead + #text)
  redis.call('HSET', g, 'finished', 1, 'q' .. p, 2)
  file_quiet(g, id)
  redis.call('PUBLISH', 'zr:wake', id .. ':' .. p)
end
)LUA";

// ARGV: players, previous id, new id, code, now, max games, abandon seconds
inline constexpr const char* kJoinStranger = R"LUA(
local players, previous, newid, code, now, maxg, abandon = tonumber(ARGV[1]), ARGV[2], ARGV[3], ARGV[4], tonumber(ARGV[5]), tonumber(ARGV[6]), tonumber(ARGV[7])
local open = 'zr:open:' .. players
for _, id in ipairs(redis.call('LRANGE', open, 0, -1)) do
  local g = 'zr:game:' .. id
  local h = redis.call('HMGET', g, 'players', 'seats', 'finished')
  if not h[1] or h[3] == '1' or tonumber(h[2]) >= tonumber(h[1]) then
    redis.call('LREM', open, 0, id)
  elseif id ~= previous then
    local alive = true
    for k = 1, tonumber(h[2]) do
      local seen = tonumber(redis.call('HGET', g, 's' .. k) or '0')
      if now - seen > abandon then alive = false end
    end
    if alive then
      local n = seat(g, id, code, now)
      if n >= players then redis.call('LREM', open, 0, id) end
      return {id, n, players}
    end
  end
end
if redis.call('ZCARD', 'zr:active') >= maxg then return {'', 0, 0} end
if redis.call('EXISTS', 'zr:game:' .. newid) == 1 then return {'!', 0, 0} end
redis.call('HSET', 'zr:game:' .. newid, 'players', players, 'public', 1, 'seats', 0, 'finished', 0)
redis.call('RPUSH', open, newid)
return {newid, seat('zr:game:' .. newid, newid, code, now), players}
)LUA";

// ARGV: players, new id, code, now, max games
inline constexpr const char* kCreate = R"LUA(
local players, newid, code, now, maxg = tonumber(ARGV[1]), ARGV[2], ARGV[3], tonumber(ARGV[4]), tonumber(ARGV[5])
if redis.call('ZCARD', 'zr:active') >= maxg then return {'', 0, 0} end
if redis.call('EXISTS', 'zr:game:' .. newid) == 1 then return {'!', 0, 0} end
redis.call('HSET', 'zr:game:' .. newid, 'players', players, 'public', 0, 'seats', 0, 'finished', 0)
return {newid, seat('zr:game:' .. newid, newid, code, now), players}
)LUA";

// ARGV: id, code, now. Returns {id, player, players} or {'', 0, reason}.
inline constexpr const char* kJoinFriend = R"LUA(
local id, code, now = ARGV[1], ARGV[2], tonumber(ARGV[3])
local g = 'zr:game:' .. id
local h = redis.call('HMGET', g, 'players', 'seats', 'finished', 'public')
if not h[1] or h[4] == '1' then return {'', 0, 1} end
if h[3] == '1' then return {'', 0, 2} end
if tonumber(h[2]) >= tonumber(h[1]) then return {'', 0, 3} end
return {id, seat(g, id, code, now), tonumber(h[1])}
)LUA";

// ARGV: id, player, code, seq, message, now, max messages, quit, his quit text when the
// message is his join message (else ''), the quit text without a join message.
// Returns 0 stored, 1 repeated, -1 bad code, -2 out of order, -3 too many, -4 left, -5 wait (his
// seat's share is full). Only a post taken (stored or repeated) keeps the game and him alive.
inline constexpr const char* kPut = R"LUA(
local id, player, code, seq, msg, now, maxm, quit = ARGV[1], ARGV[2], ARGV[3], tonumber(ARGV[4]), ARGV[5], tonumber(ARGV[6]), tonumber(ARGV[7]), ARGV[8]
local g = 'zr:game:' .. id
local h = redis.call('HMGET', g, 'c' .. player, 'q' .. player, 'finished', 'b' .. player)
if not h[1] or h[1] ~= code then return -1 end
local function alive()
  redis.call('HSET', g, 's' .. player, now)
  if h[3] == '0' then redis.call('ZADD', 'zr:seen', now, id .. ':' .. player) end
  touch(g, id, now)
end
local key = 'zr:msgs:' .. id .. ':' .. player
local have = redis.call('LLEN', key) + tonumber(redis.call('HGET', g, 'd' .. player) or '0')
if seq <= have then
  alive()
  return 1
end
if h[2] then
  if quit == '1' then
    alive()
    return 1
  end
  return -4
end
if seq ~= have + 1 then return -2 end
if seq > maxm and quit ~= '1' then
  leave(g, id, player, ARGV[10])
  return -3
end
local bytes = message_overhead + #msg
if quit ~= '1' and tonumber(h[4] or '0') + bytes > seat_share then return -5 end
redis.call('RPUSH', key, msg)
redis.call('HINCRBY', g, 'b' .. player, bytes)
if quit == '1' then redis.call('HSET', g, 'finished', 1, 'q' .. player, 1) end
if ARGV[9] ~= '' and redis.call('HEXISTS', g, 'n' .. player) == 0 then redis.call('HSET', g, 'n' .. player, ARGV[9]) end
alive()
redis.call('PUBLISH', 'zr:wake', id .. ':' .. player)
return 0
)LUA";

// ARGV: id, me, code, from, seq, max, now. Returns {-1} bad code, {-2} given up, else {0, messages...}.
// Asking for number seq says that every one before it has arrived ('r<me>_<from>'); the
// messages every other player has leave the list, 'd<from>' counts them and 'b<from>' gives
// their bytes back.
inline constexpr const char* kGet = R"LUA(
local id, me, code, from, seq, max, now = ARGV[1], tonumber(ARGV[2]), ARGV[3], tonumber(ARGV[4]), tonumber(ARGV[5]), tonumber(ARGV[6]), tonumber(ARGV[7])
local g = 'zr:game:' .. id
local h = redis.call('HMGET', g, 'c' .. me, 'seats', 'players', 'd' .. from, 'q' .. me, 'finished')
if not h[1] or h[1] ~= code then return {-1} end
if h[5] == '2' then return {-2} end
redis.call('HSET', g, 's' .. me, now)
if h[6] == '0' then redis.call('ZADD', 'zr:seen', now, id .. ':' .. me) end
local out = {0}
if from <= tonumber(h[2]) then
  local key = 'zr:msgs:' .. id .. ':' .. from
  local gone = tonumber(h[4] or '0')
  local count = gone + redis.call('LLEN', key)
  local through = math.min(seq - 1, count)
  if me ~= from and through > tonumber(redis.call('HGET', g, 'r' .. me .. '_' .. from) or '0') then
    redis.call('HSET', g, 'r' .. me .. '_' .. from, through)
    local everybody = count
    for k = 1, tonumber(h[3]) do
      if k ~= from then
        everybody = math.min(everybody, tonumber(redis.call('HGET', g, 'r' .. k .. '_' .. from) or '0'))
      end
    end
    if everybody > gone then
      local freed = 0
      for _, m in ipairs(redis.call('LRANGE', key, 0, everybody - gone - 1)) do freed = freed + message_overhead + #m end
      redis.call('LTRIM', key, everybody - gone, -1)
      local held = math.max(0, tonumber(redis.call('HGET', g, 'b' .. from) or '0') - freed)
      redis.call('HSET', g, 'd' .. from, everybody, 'b' .. from, held)
      gone = everybody
    end
  end
  if seq > gone then
    out = redis.call('LRANGE', key, seq - 1 - gone, seq + max - 2 - gone)
    table.insert(out, 1, 0)
  end
end
touch(g, id, now)
return out
)LUA";

// ARGV: oldest time allowed to any game, oldest allowed to a game in zr:quiet, the most games
// to remove. Returns the number removed; their ids go to every instance on "zr:gone".
inline constexpr const char* kExpire = R"LUA(
local batch = tonumber(ARGV[3])
local all = {}
local function remove(ids)
  for _, id in ipairs(ids) do
    table.insert(all, id)
    redis.call('DEL', 'zr:game:' .. id, 'zr:msgs:' .. id .. ':1', 'zr:msgs:' .. id .. ':2', 'zr:msgs:' .. id .. ':3', 'zr:msgs:' .. id .. ':4', 'zr:msgs:' .. id .. ':5')
    redis.call('ZREM', 'zr:active', id)
    redis.call('ZREM', 'zr:quiet', id)
    for p = 1, 5 do redis.call('ZREM', 'zr:seen', id .. ':' .. p) end
  end
  return #ids
end
local n = remove(redis.call('ZRANGEBYSCORE', 'zr:active', '-inf', '(' .. ARGV[1], 'LIMIT', 0, batch))
if n < batch then n = n + remove(redis.call('ZRANGEBYSCORE', 'zr:quiet', '-inf', '(' .. ARGV[2], 'LIMIT', 0, batch - n)) end
if n > 0 then redis.call('PUBLISH', 'zr:gone', table.concat(all, ' ')) end
return n
)LUA";

// ARGV: oldest time still counted as present, the quit texts without a join message for
// players 1 to 5. Gives up the first absent player of each game under way; returns how many.
inline constexpr const char* kDrop = R"LUA(
local n = 0
for _, m in ipairs(redis.call('ZRANGEBYSCORE', 'zr:seen', '-inf', '(' .. ARGV[1], 'LIMIT', 0, 200)) do
  redis.call('ZREM', 'zr:seen', m)
  local id, p = string.match(m, '^(.+):([1-5])$')
  if id and redis.call('HGET', 'zr:game:' .. id, 'finished') == '0' then
    leave('zr:game:' .. id, id, p, ARGV[1 + tonumber(p)])
    n = n + 1
  end
end
return n
)LUA";

inline constexpr const char* kCounts = R"LUA(
local waiting = 0
for n = 2, 5 do waiting = waiting + redis.call('LLEN', 'zr:open:' .. n) end
return {redis.call('ZCARD', 'zr:active'), waiting}
)LUA";

}  // namespace relay::redis_scripts
