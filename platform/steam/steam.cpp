/*
 * Implements the Steam calls declared in steam.h as an offline client. All client state lives in
 * one Client that is never destroyed and is guarded by its own mutex, while callback registrations
 * sit in a separate list under gRegistrationLock. Each public call first goes through enter, which
 * records the call when a test asks and returns any failure injected for it, then checks the
 * running and controller flags. Calls that answer later append byte copies of their record to a
 * queue, which hxSteamRunCallbacks drains and dispatches by id and call handle with both locks
 * released. Achievements and leaderboard bests are loaded from the statistics file at init and
 * rewritten on store or upload, and the test functions at the end inject failures, queue records
 * and connect controllers.
 */
#include "platform/steam/steam.h"

#include "platform/os/failure_memo.h"
#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/message_log.h"
#include "platform/steam/steam_control.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// The interface handles are the addresses of these otherwise empty records.
struct hxSteamUtilsApi {
  char unused;
};
struct hxSteamUserApi {
  char unused;
};
struct hxSteamUserStatsApi {
  char unused;
};
struct hxSteamCtlApi {
  char unused;
};

namespace {

// hxSteamGetAppId returns this value, and gameId masks it into the records' game id.
constexpr uint32_t kAppId = 100000;
constexpr uint64_t kOfflineUser = 0x0110000100000001ull;  // an individual account, id 1
constexpr uint32_t kFileMagic = 0x54535848;               // "HXST"
constexpr uint32_t kFileVersion = 1;
// load treats an empty file, or one over 1 MiB (1048576 bytes), as damaged without reading it.
constexpr uint32_t kFileMaxBytes = 1u << 20;
// Upper bound on each count decode accepts; a larger achievement or board count fails the whole
// file before any loop runs.
constexpr uint32_t kFileMaxEntries = 4096;
const char kFileName[] = "steamstats.dat";

// Destination of note; hxSteamSetLog redirects it.
hxOsMessageLog gLog;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  hxOsSendMessage(&gLog, format, args);
  va_end(args);
}

// Only the addresses matter: while running, each getter returns the same address, and the calls
// below check only that the pointer is non-null.
hxSteamUtilsApi gUtils;
hxSteamUserApi gUser;
hxSteamUserStatsApi gStats;
hxSteamCtlApi gCtl;

// Registrations live in a list of caller-owned records under a lock that needs no dynamic
// initialisation, so static initialisers and destructors of other files can use them.
std::mutex gRegistrationLock;
// Singly linked through hxSteamCallback::next; link appends at the tail, and every walk of this
// list happens with gRegistrationLock held.
hxSteamCallback* gRegistrations = nullptr;

// One undelivered answer. call 0 broadcasts to every callback registered for id; a non-zero call
// goes to the single call result with that id and handle. record holds the raw bytes of the record
// struct and is handed to handlers as a pointer. marksStatsReceived sets statsReceived at
// delivery, not when queued.
struct Pending {
  int32_t id;
  uint64_t call;
  bool ioFailure;
  bool marksStatsReceived;
  std::vector<uint8_t> record;
};

// hasScore is false for a board that was found but never uploaded to; encode skips such boards, so
// they are gone after the next load.
struct Board {
  std::string name;
  bool hasScore;
  int32_t score;
};

// handle comes from Client::nextController. activeSet is written by hxSteamCtlActivateActionSet,
// and the three maps are filled only by the test setters.
struct Controller {
  uint64_t handle;
  uint64_t activeSet;
  std::map<std::tuple<uint64_t, uint64_t, bool>, std::vector<int32_t>> origins;  // (set, action, analog)
  std::map<uint64_t, bool> digital;
  std::map<uint64_t, std::pair<float, float>> analog;
};

struct Client {
  std::mutex lock;
  bool running = false;
  bool statsReceived = false;
  bool controllersUp = false;
  std::string path;
  std::set<std::string> achieved;  // held now
  std::set<std::string> stored;    // held in the file
  hxOsFailureMemo writeFailure{};  // what the last failed write of the file said, forgotten once one went through
  std::vector<Board> boards;       // a board's handle is its index + 1
  // Starts at 1 so no call handle is 0, which hxSteamFindLeaderboard and hxSteamRegisterCallResult
  // both treat as no call.
  uint64_t nextCall = 1;
  std::deque<Pending> queue;
  // Action sets, digital and analog actions by kind and name; a handle is the index + 1, so no
  // two names of any kind share one.
  std::vector<std::pair<int, std::string>> actionNames;
  std::vector<Controller> controllers;
  // hxSteamTestReset clears controllers but not this counter, so handles are not reused within a
  // process.
  uint64_t nextController = 1;
  // Indexed by hxSteamCall and zero-initialised; only hxSteamTestFail and hxSteamTestReset change
  // entries.
  hxSteamFailure failures[hxSteamCallCount] = {};
  bool recording = false;
  std::vector<hxSteamCallRecord> calls;
};

// Never destroyed: static destructors elsewhere may still call in.
Client& client() {
  // Built on first use, so a call from another file's static initialiser finds the client
  // constructed.
  static Client* c = new Client;
  return *c;
}

// Keeps the low 24 bits of the app id; 100000 is below 2^24, so the game id equals 100000.
uint64_t gameId() { return kAppId & 0xFFFFFFu; }

// Records the call (when recording) and answers its injected failure. Caller holds the lock.
hxSteamFailure enter(Client& c, hxSteamCall call, const char* name = nullptr, uint64_t a = 0, uint64_t b = 0,
                     uint64_t d = 0, int64_t value = 0) {
  // Callers run this before their own checks, so even a rejected call is recorded. The parameter d
  // lands in record field c, and snprintf truncates long names to fit r.name.
  if (c.recording) {
    hxSteamCallRecord r{};
    r.call = call;
    if (name) snprintf(r.name, sizeof(r.name), "%s", name);
    r.a = a;
    r.b = b;
    r.c = d;
    r.value = value;
    c.calls.push_back(r);
  }
  return c.failures[call];
}

// hxSteamNameMax counts the NUL, so a 127-character name passes and a 128-character one fails.
bool validName(const char* name) { return name && name[0] && strlen(name) < hxSteamNameMax; }

// Copies sizeof(T) bytes, padding included; handlers later read the struct from a pointer into
// this vector.
template <typename T>
void queueRecord(Client& c, int32_t id, const T& record, uint64_t call = 0, bool ioFailure = false,
                 bool marksStatsReceived = false) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  c.queue.push_back(Pending{id, call, ioFailure, marksStatsReceived, std::vector<uint8_t>(bytes, bytes + sizeof(T))});
}

// ---- the statistics file -------------------------------------------------------------------
// u32 magic, u32 version, u32 payload size, u32 FNV-1a of the payload; payload: u32 count of
// achievements, each a u8 length and the name; u32 count of boards, each a u8 length, the name,
// a u8 has-score flag and an i32 score.

uint32_t fnv1a(const uint8_t* p, size_t n) {
  // 32-bit FNV-1a offset basis and prime, run over the payload only; the 16-byte header is not
  // covered.
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  // Little-endian, low byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putName(std::vector<uint8_t>& out, const std::string& name) {
  // The length is cut to one byte; names that passed validName are under 128 characters, so they
  // fit.
  out.push_back(uint8_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

// Achievements come out in the set's sorted order, and scored boards in vector order with a
// has-score byte of 1. With achievement "A" and board "B" scoring 5, the payload is 4+2+4+2+1+4 =
// 17 bytes and the file 33.
std::vector<uint8_t> encode(const std::set<std::string>& achieved, const std::vector<Board>& boards) {
  std::vector<uint8_t> payload;
  putU32(payload, uint32_t(achieved.size()));
  for (const std::string& name : achieved) putName(payload, name);
  uint32_t scored = 0;
  for (const Board& b : boards) scored += b.hasScore ? 1 : 0;
  putU32(payload, scored);
  for (const Board& b : boards) {
    if (!b.hasScore) continue;
    putName(payload, b.name);
    payload.push_back(1);
    putU32(payload, uint32_t(b.score));
  }
  std::vector<uint8_t> file;
  putU32(file, kFileMagic);
  putU32(file, kFileVersion);
  putU32(file, uint32_t(payload.size()));
  putU32(file, fnv1a(payload.data(), payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// Each read checks left before consuming; after a false return the cursor is not used again,
// because decode gives up.
struct Reader {
  const uint8_t* p;
  size_t left;
  bool u8(uint8_t* v) {
    if (left < 1) return false;
    *v = *p++;
    --left;
    return true;
  }
  bool u32(uint32_t* v) {
    if (left < 4) return false;
    *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    left -= 4;
    return true;
  }
  bool name(std::string* out) {
    uint8_t n;
    // Rejects lengths 0 and 128 or more, matching validName, and after copying rejects names with
    // an embedded NUL.
    if (!u8(&n) || n == 0 || n >= hxSteamNameMax || left < n) return false;
    out->assign(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return out->find('\0') == std::string::npos;
  }
};

// Parses a whole file; false (and nothing changed) for anything malformed.
bool decode(const std::vector<uint8_t>& file, std::set<std::string>* achieved, std::vector<Board>* boards) {
  // Results are built in locals and assigned only after the last check, so the outputs stay
  // untouched on any failure.
  Reader r{file.data(), file.size()};
  uint32_t magic, version, size, sum;
  if (!r.u32(&magic) || !r.u32(&version) || !r.u32(&size) || !r.u32(&sum)) return false;
  // The stated size must equal the bytes remaining, so a truncated or extended file fails here,
  // before any payload is parsed.
  if (magic != kFileMagic || version != kFileVersion || size != r.left || fnv1a(r.p, r.left) != sum) return false;
  std::set<std::string> a;
  std::vector<Board> b;
  uint32_t count;
  if (!r.u32(&count) || count > kFileMaxEntries) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!r.name(&name)) return false;
    a.insert(name);
  }
  if (!r.u32(&count) || count > kFileMaxEntries) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Board board{};
    uint8_t has;
    uint32_t score;
    // Any non-zero has-score byte counts as a score. Loaded boards keep file order, which fixes
    // the handles hxSteamFindLeaderboard returns for them.
    if (!r.name(&board.name) || !r.u8(&has) || !r.u32(&score)) return false;
    board.hasScore = has != 0;
    board.score = int32_t(score);
    b.push_back(board);
  }
  if (r.left != 0) return false;
  *achieved = std::move(a);
  *boards = std::move(b);
  return true;
}

// If the saved-games lookup fails, folder starts empty and the path is relative to the working
// directory. Each missing level is created in turn without checking the result, so a failure shows
// up only when save cannot open its temporary file.
std::string saveFolder() {
  char base[1024];
  std::string folder;
  if (hxOsGetSavedGamesFolder(base, sizeof(base))) folder = std::string(base) + "/";
  for (const char* part : {"TalvikGames/", "Dunmarrow/"}) {
    folder += part;
    uint32_t attributes = hxOsGetFileAttributes(folder.c_str());
    if (attributes == hxOsInvalidAttributes || !(attributes & hxOsAttributeDirectory))
      hxOsCreateDirectory(folder.c_str());
  }
  return folder;
}

void load(Client& c) {
  // Cleared first so that a missing file leaves no statistics.
  c.achieved.clear();
  c.boards.clear();
  hxOsFile f = hxOsOpenFile(c.path.c_str(), hxOsAccessRead, hxOsOpenExisting);
  if (f == hxOsInvalidFile) return;
  int64_t size = hxOsFileSize(f);
  std::vector<uint8_t> bytes;
  uint32_t got = 0;
  bool ok = size > 0 && size <= kFileMaxBytes;
  if (ok) {
    bytes.resize(size_t(size));
    ok = hxOsReadFile(f, bytes.data(), uint32_t(size), &got) && got == uint32_t(size);
  }
  hxOsCloseFile(f);
  // A damaged file counts as no statistics; the next store replaces it.
  if (!ok || !decode(bytes, &c.achieved, &c.boards)) {
    c.achieved.clear();
    c.boards.clear();
  }
}

// Writes the file so that at every moment it holds the old or the new statistics: a temporary
// file, written, flushed to disk and closed, then renamed over the old one in one step. A write
// that fails is said with the system's reason once per cause: every later store or upload failing
// the same way says nothing more, until a write goes through.
bool save(Client& c, const std::set<std::string>& achieved) {
  // Writes the given achievement set together with the live boards; hxSteamUploadLeaderboardScore
  // passes c.stored so that unstored achievements are not written.
  std::vector<uint8_t> bytes = encode(achieved, c.boards);
  std::string temporary = c.path + ".tmp";
  std::string failure;
  hxOsFile f = hxOsOpenFile(temporary.c_str(), hxOsAccessWrite, hxOsCreateAlways);
  if (f == hxOsInvalidFile) {
    failure = "cannot write '" + temporary + "': " + hxOsGetLastErrorText();
  } else {
    uint32_t written = 0;
    bool ok = hxOsWriteFile(f, bytes.data(), uint32_t(bytes.size()), &written) && written == bytes.size();
    ok = ok && hxOsFlushFile(f);
    if (!ok) failure = "cannot write '" + temporary + "': " + hxOsGetLastErrorText();
    // A failed close is reported only when writing and flushing succeeded, so the earliest error
    // text is the one kept.
    if (!hxOsCloseFile(f) && ok) failure = "cannot write '" + temporary + "': " + hxOsGetLastErrorText();
  }
  if (failure.empty()) {
    if (rename(temporary.c_str(), c.path.c_str()) == 0) {
      // The folder is everything up to and including the last '/'; with no '/', rfind gives npos,
      // npos+1 wraps to 0 and the folder string is empty.
      hxOsFlushFolder(c.path.substr(0, c.path.rfind('/') + 1).c_str());  // the rename itself reaches the disk
      c.writeFailure.forget();
      return true;
    }
    // rename is the C library call, so its reason comes from errno rather than from the system
    // error text.
    failure = "cannot rename '" + temporary + "': " + strerror(errno);
  }
  // Reached on every failure path, so no temporary file is left behind.
  hxOsDeleteFile(temporary.c_str());
  if (c.writeFailure.isNew(failure.c_str())) note("statistics file: %s; the statistics are not kept\n", failure.c_str());
  return false;
}

Controller* findController(Client& c, uint64_t handle) {
  for (Controller& k : c.controllers)
    if (k.handle == handle) return &k;
  return nullptr;
}

// kind 0 is an action set, 1 a digital action and 2 an analog action. The same name under two
// kinds gets two handles: "move" as a set and then as a digital action gives 1, then 2.
uint64_t actionHandle(Client& c, int kind, hxSteamCall call, const char* name) {
  hxSteamFailure f = enter(c, call, name);
  if (!c.controllersUp || f == hxSteamFailOffline || !validName(name)) return 0;
  for (size_t i = 0; i < c.actionNames.size(); ++i)
    if (c.actionNames[i].first == kind && c.actionNames[i].second == name) return i + 1;
  c.actionNames.emplace_back(kind, name);
  return c.actionNames.size();
}

// Copies at most hxSteamMaxOrigins entries: a test list of 10 writes 8 and returns 8. A null out
// gives 0.
int32_t origins(Client& c, hxSteamCall call, uint64_t controller, uint64_t set, uint64_t action, bool analog,
                int32_t* out) {
  hxSteamFailure f = enter(c, call, nullptr, controller, set, action);
  Controller* k = findController(c, controller);
  if (!c.controllersUp || f == hxSteamFailOffline || !k || !out) return 0;
  auto it = k->origins.find({set, action, analog});
  if (it == k->origins.end()) return 0;
  int32_t n = int32_t(std::min<size_t>(it->second.size(), hxSteamMaxOrigins));
  std::copy(it->second.begin(), it->second.begin() + n, out);
  return n;
}

// Caller holds gRegistrationLock. A record not in the list is left as is apart from its flags,
// which are cleared either way.
void unlink(hxSteamCallback* callback) {
  for (hxSteamCallback** p = &gRegistrations; *p; p = &(*p)->next)
    if (*p == callback) {
      *p = callback->next;
      break;
    }
  callback->registered = false;
  callback->next = nullptr;
}

// A record already linked is moved to the tail with its new id and call, so it is never in the
// list twice.
void link(hxSteamCallback* callback, int32_t id, uint64_t call) {
  if (callback->registered) unlink(callback);
  callback->id = id;
  callback->call = call;
  callback->registered = true;
  callback->next = nullptr;
  hxSteamCallback** p = &gRegistrations;  // at the end: handlers run in registration order
  while (*p) p = &(*p)->next;
  *p = callback;
}

// Membership is checked by walking the list, because the record's own flag may already have been
// changed by another thread or an earlier handler.
bool isLinked(const hxSteamCallback* callback) {
  for (hxSteamCallback* r = gRegistrations; r; r = r->next)
    if (r == callback) return true;
  return false;
}

void recordRegistration(hxSteamCall call, int32_t id, uint64_t handle) {
  // Takes the client lock only after the caller has released gRegistrationLock, so these functions
  // never hold both locks at once.
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  enter(c, call, nullptr, uint64_t(id), handle);
}

}  // namespace

void hxSteamRegisterCallback(hxSteamCallback* callback, int32_t id) {
  if (!callback) return;
  {
    std::lock_guard<std::mutex> lock(gRegistrationLock);
    link(callback, id, 0);
  }
  recordRegistration(hxSteamCallRegisterCallback, id, 0);
}

void hxSteamUnregisterCallback(hxSteamCallback* callback) {
  if (!callback) return;
  int32_t id;
  {
    std::lock_guard<std::mutex> lock(gRegistrationLock);
    id = callback->id;
    // Only a callback registration (call 0) is unlinked; a record currently registered as a call
    // result is left linked. The call is recorded either way.
    if (callback->registered && callback->call == 0) unlink(callback);
  }
  recordRegistration(hxSteamCallUnregisterCallback, id, 0);
}

void hxSteamRegisterCallResult(hxSteamCallback* callback, int32_t id, uint64_t call) {
  // 0 is refused because 0 marks a broadcast callback.
  if (!callback || call == 0) return;
  {
    std::lock_guard<std::mutex> lock(gRegistrationLock);
    link(callback, id, call);
  }
  recordRegistration(hxSteamCallRegisterCallResult, id, call);
}

void hxSteamUnregisterCallResult(hxSteamCallback* callback, uint64_t call) {
  if (!callback) return;
  int32_t id;
  {
    std::lock_guard<std::mutex> lock(gRegistrationLock);
    id = callback->id;
    // Unlinks only when the handle matches the one registered.
    if (callback->registered && callback->call == call && call != 0) unlink(callback);
  }
  recordRegistration(hxSteamCallUnregisterCallResult, id, call);
}

void hxSteamSetLog(hxSteamLogFunction function, void* user) { hxOsSetMessageLog(&gLog, function, user); }

bool hxSteamInit() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  // The injected failure is checked before running, so it makes even a repeated init fail. A
  // repeated init without one changes nothing.
  if (enter(c, hxSteamCallInit) == hxSteamFailOffline) return false;
  if (c.running) return true;
  c.path = saveFolder() + kFileName;
  load(c);
  // Achievements already on file are not announced again; only achievements set after this count
  // as new at the next store.
  c.stored = c.achieved;
  // hxSteamGetAchievement stays false until a successful hxSteamRequestCurrentStats answer is
  // delivered.
  c.statsReceived = false;
  c.running = true;
  return true;
}

void hxSteamShutdown() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  enter(c, hxSteamCallShutdown);
  c.running = false;
  c.statsReceived = false;
  c.controllersUp = false;
  // Queued records are dropped undelivered. Registrations, controllers, action names and the file
  // path survive shutdown.
  c.queue.clear();
  c.achieved.clear();
  c.stored.clear();
  c.boards.clear();
}

void hxSteamRunCallbacks() {
  Client& c = client();
  std::deque<Pending> batch;
  {
    std::lock_guard<std::mutex> lock(c.lock);
    if (enter(c, hxSteamCallRunCallbacks) == hxSteamFailOffline || !c.running) return;
    // The queue is swapped out under the lock, so records queued by handlers during this run wait
    // for the next run.
    batch.swap(c.queue);
  }
  for (Pending& p : batch) {
    // statsReceived is set just before this record's handlers run, so they can already read
    // achievements. A shutdown from an earlier handler stops the rest of the batch.
    if (p.marksStatsReceived) {
      std::lock_guard<std::mutex> lock(c.lock);
      if (!c.running) return;
      c.statsReceived = true;
    }
    // A call result must match both the call handle and the id. It is unlinked before its handler
    // runs, so the handler may register the same record again.
    if (p.call != 0) {
      hxSteamCallback* target = nullptr;
      {
        std::lock_guard<std::mutex> lock(gRegistrationLock);
        for (hxSteamCallback* r = gRegistrations; r; r = r->next)
          if (r->call == p.call && r->id == p.id) {
            target = r;
            break;
          }
        if (target) unlink(target);  // a call result hears its answer once
      }
      if (target && target->handler) target->handler(target->user, p.record.data(), p.ioFailure);
      continue;
    }
    // Targets are collected under the lock, then each is called with no lock held, so handlers may
    // register, unregister or call the client.
    std::vector<hxSteamCallback*> targets;
    {
      std::lock_guard<std::mutex> lock(gRegistrationLock);
      for (hxSteamCallback* r = gRegistrations; r; r = r->next)
        if (r->call == 0 && r->id == p.id) targets.push_back(r);
    }
    for (hxSteamCallback* t : targets) {
      hxSteamHandler handler;
      void* user;
      {
        // An earlier handler may have unregistered this one.
        std::lock_guard<std::mutex> lock(gRegistrationLock);
        if (!isLinked(t) || t->call != 0 || t->id != p.id) continue;
        handler = t->handler;
        user = t->user;
      }
      if (handler) handler(user, p.record.data(), false);
    }
  }
}

hxSteamUtilsApi* hxSteamGetUtils() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  // The same pattern holds for all four getters: an address while running, null otherwise, with no
  // call recorded.
  return c.running ? &gUtils : nullptr;
}

hxSteamUserApi* hxSteamGetUser() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.running ? &gUser : nullptr;
}

hxSteamUserStatsApi* hxSteamGetUserStats() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.running ? &gStats : nullptr;
}

hxSteamCtlApi* hxSteamGetCtl() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.running ? &gCtl : nullptr;
}

uint32_t hxSteamGetAppId(hxSteamUtilsApi* utils) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  if (enter(c, hxSteamCallGetAppId) == hxSteamFailOffline || !utils || !c.running) return 0;
  return kAppId;
}

bool hxSteamRequestCurrentStats(hxSteamUserStatsApi* stats) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallRequestCurrentStats);
  if (f == hxSteamFailOffline || !stats || !c.running) return false;
  hxSteamUserStatsReceived r{};
  r.gameId = gameId();
  // Maps the injected failure to the record's result. Only an OK result marks statistics received,
  // so a FailResult leaves hxSteamGetAchievement false even after delivery.
  r.result = f == hxSteamFailResult ? hxSteamResultFail : f == hxSteamFailInvalidParam ? hxSteamResultInvalidParam
                                                                                         : hxSteamResultOk;
  r.user = kOfflineUser;
  queueRecord(c, hxSteamIdUserStatsReceived, r, 0, false, r.result == hxSteamResultOk);
  return true;
}

bool hxSteamGetAchievement(hxSteamUserStatsApi* stats, const char* name, bool* achieved) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallGetAchievement, name);
  if (f == hxSteamFailOffline || !stats || !c.running || !c.statsReceived || !validName(name) || !achieved)
    return false;
  *achieved = c.achieved.count(name) != 0;
  return true;
}

bool hxSteamSetAchievement(hxSteamUserStatsApi* stats, const char* name) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallSetAchievement, name);
  // statsReceived is not required here. The change lives only in memory until a store succeeds or
  // an invalid-param store reverts it.
  if (f == hxSteamFailOffline || !stats || !c.running || !validName(name)) return false;
  c.achieved.insert(name);
  return true;
}

bool hxSteamStoreStats(hxSteamUserStatsApi* stats) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallStoreStats);
  // After this point the call returns true; whether the statistics were stored is reported only in
  // the queued record.
  if (f == hxSteamFailOffline || !stats || !c.running) return false;
  hxSteamUserStatsStored done{};
  done.gameId = gameId();
  if (f == hxSteamFailInvalidParam) {
    c.achieved = c.stored;  // rejected: the unstored values are reverted
    done.result = hxSteamResultInvalidParam;
  } else if (f == hxSteamFailResult || !save(c, c.achieved)) {
    done.result = hxSteamResultFail;  // nothing stored; the values stay for the next store
  } else {
    // Newly stored achievements are announced in sorted order, each queued before the closing
    // stats-stored record.
    for (const std::string& name : c.achieved) {
      if (c.stored.count(name)) continue;
      hxSteamUserAchievementStored r{};
      r.gameId = gameId();
      snprintf(r.name, sizeof(r.name), "%s", name.c_str());
      queueRecord(c, hxSteamIdUserAchievementStored, r);
    }
    c.stored = c.achieved;
    done.result = hxSteamResultOk;
  }
  queueRecord(c, hxSteamIdUserStatsStored, done);
  return true;
}

uint64_t hxSteamFindLeaderboard(hxSteamUserStatsApi* stats, const char* name) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallFindLeaderboard, name);
  if (f == hxSteamFailOffline || !stats || !c.running || !validName(name)) return 0;
  size_t index = 0;
  while (index < c.boards.size() && c.boards[index].name != name) ++index;
  // An unknown name creates a board even when a failure is injected, so a retry with the same name
  // gets the same handle.
  if (index == c.boards.size()) c.boards.push_back(Board{name, false, 0});
  hxSteamLeaderboardFindResult r{};
  // Result and IO failures answer with found 0 and leaderboard 0. IO failure also sets the
  // ioFailure flag passed to the call result's handler.
  if (f != hxSteamFailResult && f != hxSteamFailIo) {
    r.leaderboard = index + 1;
    r.found = 1;
  }
  uint64_t call = c.nextCall++;
  queueRecord(c, hxSteamIdLeaderboardFindResult, r, call, f == hxSteamFailIo);
  return call;
}

bool hxSteamUploadLeaderboardScore(hxSteamUserStatsApi* stats, uint64_t leaderboard, uint32_t method, int32_t score,
                                   const int32_t*, int32_t detailCount) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallUploadLeaderboardScore, nullptr, leaderboard, method, uint64_t(detailCount), score);
  if (f == hxSteamFailOffline || !stats || !c.running || leaderboard == 0 || leaderboard > c.boards.size()) return false;
  Board& b = c.boards[leaderboard - 1];
  // With keep-best, an old score of 50 and an upload of 40 returns true and writes nothing, while
  // 60 replaces it. Methods other than keep-best and force return false.
  if (method == hxSteamUploadKeepBest) {
    if (b.hasScore && b.score >= score) return true;
  } else if (method != hxSteamUploadForceUpdate) {
    return false;
  }
  Board before = b;
  b.hasScore = true;
  b.score = score;
  // On a failed write the board is restored, so memory matches the file. The details array is
  // ignored.
  if (save(c, c.stored)) return true;
  b = before;
  return false;
}

bool hxSteamCtlInit(hxSteamCtlApi* api) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  // Needs the client running; hxSteamCtlShutdown below does not.
  if (enter(c, hxSteamCallCtlInit) == hxSteamFailOffline || !api || !c.running) return false;
  c.controllersUp = true;
  return true;
}

bool hxSteamCtlShutdown(hxSteamCtlApi* api) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  if (enter(c, hxSteamCallCtlShutdown) == hxSteamFailOffline || !api) return false;
  c.controllersUp = false;
  return true;
}

int32_t hxSteamCtlGetConnected(hxSteamCtlApi* api, uint64_t* handles) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  if (enter(c, hxSteamCallCtlGetConnected) == hxSteamFailOffline || !api || !c.controllersUp || !handles) return 0;
  int32_t n = 0;
  for (const Controller& k : c.controllers)
    if (n < int32_t(hxSteamMaxControllers)) handles[n++] = k.handle;
  return n;
}

uint64_t hxSteamCtlGetActionSetHandle(hxSteamCtlApi* api, const char* name) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  uint64_t handle = actionHandle(c, 0, hxSteamCallCtlGetActionSetHandle, name);
  // api is checked only after actionHandle, so with a null api the call is still recorded and the
  // name still registered.
  return api ? handle : 0;
}

uint64_t hxSteamCtlGetDigitalActionHandle(hxSteamCtlApi* api, const char* name) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  uint64_t handle = actionHandle(c, 1, hxSteamCallCtlGetDigitalActionHandle, name);
  return api ? handle : 0;
}

uint64_t hxSteamCtlGetAnalogActionHandle(hxSteamCtlApi* api, const char* name) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  uint64_t handle = actionHandle(c, 2, hxSteamCallCtlGetAnalogActionHandle, name);
  return api ? handle : 0;
}

void hxSteamCtlActivateActionSet(hxSteamCtlApi* api, uint64_t controller, uint64_t actionSet) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallCtlActivateActionSet, nullptr, controller, actionSet);
  Controller* k = findController(c, controller);
  if (f != hxSteamFailOffline && api && c.controllersUp && k) k->activeSet = actionSet;
}

int32_t hxSteamCtlGetDigitalActionOrigins(hxSteamCtlApi* api, uint64_t controller, uint64_t actionSet,
                                          uint64_t action, int32_t* out) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  int32_t n = origins(c, hxSteamCallCtlGetDigitalActionOrigins, controller, actionSet, action, false, out);
  return api ? n : 0;
}

int32_t hxSteamCtlGetAnalogActionOrigins(hxSteamCtlApi* api, uint64_t controller, uint64_t actionSet,
                                         uint64_t action, int32_t* out) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  int32_t n = origins(c, hxSteamCallCtlGetAnalogActionOrigins, controller, actionSet, action, true, out);
  return api ? n : 0;
}

hxSteamDigitalActionData hxSteamCtlGetDigitalActionData(hxSteamCtlApi* api, uint64_t controller, uint64_t action) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallCtlGetDigitalActionData, nullptr, controller, action);
  Controller* k = findController(c, controller);
  if (f == hxSteamFailOffline || !api || !c.controllersUp || !k) return {false, false};
  auto it = k->digital.find(action);
  // active is true whenever the controller exists; an action with no state set reads as not
  // pressed.
  return {it != k->digital.end() && it->second, true};
}

hxSteamAnalogActionData hxSteamCtlGetAnalogActionData(hxSteamCtlApi* api, uint64_t controller, uint64_t action) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  hxSteamFailure f = enter(c, hxSteamCallCtlGetAnalogActionData, nullptr, controller, action);
  Controller* k = findController(c, controller);
  // mode is always 0; an action with no value set reads as active at 0,0.
  if (f == hxSteamFailOffline || !api || !c.controllersUp || !k) return {0, 0.0f, 0.0f, false};
  auto it = k->analog.find(action);
  if (it == k->analog.end()) return {0, 0.0f, 0.0f, true};
  return {0, it->second.first, it->second.second, true};
}

void hxSteamCtlTriggerVibration(hxSteamCtlApi*, uint64_t controller, uint16_t leftSpeed, uint16_t rightSpeed) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  // Only recorded; no controller state changes.
  enter(c, hxSteamCallCtlTriggerVibration, nullptr, controller, leftSpeed, rightSpeed);
}

bool hxSteamCtlShowBindingPanel(hxSteamCtlApi*, uint64_t controller) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  enter(c, hxSteamCallCtlShowBindingPanel, nullptr, controller);
  return false;
}

// ---- test control ----------------------------------------------------------------------------

void hxSteamTestReset() {
  // The queue, registrations, statistics, boards, action names and the controller counter are
  // kept.
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  c.calls.clear();
  c.recording = false;
  std::fill(std::begin(c.failures), std::end(c.failures), hxSteamFailNone);
  c.controllers.clear();
}

void hxSteamTestRecord(bool on) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  c.recording = on;
}

uint32_t hxSteamTestCallCount() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  return uint32_t(c.calls.size());
}

bool hxSteamTestCallAt(uint32_t index, hxSteamCallRecord* record) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  if (index >= c.calls.size() || !record) return false;
  *record = c.calls[index];
  return true;
}

void hxSteamTestFail(hxSteamCall call, hxSteamFailure failure) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  if (call < hxSteamCallCount) c.failures[call] = failure;
}

void hxSteamTestQueue(int32_t id, const void* record, uint32_t size, uint64_t call, bool ioFailure) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  // marksStatsReceived is false, so a stats-received record queued this way does not make
  // achievements readable.
  c.queue.push_back(Pending{id, call, ioFailure, false, std::vector<uint8_t>(bytes, bytes + size)});
}

bool hxSteamTestLeaderboardScore(const char* name, int32_t* score) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  for (const Board& b : c.boards)
    if (name && b.name == name && b.hasScore) {
      *score = b.score;
      return true;
    }
  return false;
}

uint64_t hxSteamTestConnectController() {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  // Returns 0 at the cap of hxSteamMaxControllers.
  if (c.controllers.size() >= hxSteamMaxControllers) return 0;
  c.controllers.push_back(Controller{c.nextController++, 0, {}, {}, {}});
  return c.controllers.back().handle;
}

void hxSteamTestDisconnectController(uint64_t controller) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  // An unknown handle leaves the list unchanged.
  c.controllers.erase(std::remove_if(c.controllers.begin(), c.controllers.end(),
                                     [&](const Controller& k) { return k.handle == controller; }),
                      c.controllers.end());
}

void hxSteamTestSetOrigins(uint64_t controller, uint64_t actionSet, uint64_t action, bool analog,
                           const int32_t* list, uint32_t count) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  // Replaces any earlier list for the same set, action and kind; an unknown controller is ignored.
  if (Controller* k = findController(c, controller))
    k->origins[{actionSet, action, analog}] = std::vector<int32_t>(list, list + count);
}

void hxSteamTestSetDigitalAction(uint64_t controller, uint64_t action, bool state) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  if (Controller* k = findController(c, controller)) k->digital[action] = state;
}

void hxSteamTestSetAnalogAction(uint64_t controller, uint64_t action, float x, float y) {
  Client& c = client();
  std::lock_guard<std::mutex> lock(c.lock);
  if (Controller* k = findController(c, controller)) k->analog[action] = {x, y};
}
