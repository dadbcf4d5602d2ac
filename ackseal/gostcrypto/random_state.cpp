/*
 * Keeps generator states, each a pool plus a running digest, in a registry keyed by the state's
 * own address, which is also its handle. Each call finds the state under the registry lock and
 * takes a shared reference to it. It then works under the state's own lock, so RandFree only
 * unregisters the state and its memory is released when the last running call ends. AddLocked
 * stirs input into the pool through Mix. RAND_bytes seeds the state on its first use, reads the
 * pool through Mix, and re-hashes the digest with a counter after each request. Any states still
 * registered are logged when the module unloads.
 */
#include "ackseal/gostcrypto/random_state.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ackseal/gostcrypto/gost34311.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/secret.h"

namespace quillon::ackseal {

class RandomState {
 public:
  static constexpr size_t kDigestSize = 32;

  ~RandomState() {
    Wipe(pool);
    Wipe(digest);
  }

  std::mutex lock;
  uint32_t tag = 0;
  // This value grows up to kRandomPoolSize and never shrinks. RAND_bytes wraps its reads at this
  // bound, so it reads only bytes that have been stirred.
  size_t filled = 0;    // pool bytes stirred at least once
  // Adds and reads share this one cursor, so each starts where the previous operation stopped.
  size_t position = 0;  // next pool index
  // Hashed into the digest at the end of every request, with a different value each time.
  uint32_t output_counter = 0;
  uint8_t pool[kRandomPoolSize] = {};
  uint8_t digest[kDigestSize] = {};
  uint64_t requests = 0;
  bool seeded = false;
  bool failed = false;  // a mixing hash failed: no more output
};

namespace {

using Bytes = std::span<const uint8_t>;

struct Registry {
  std::mutex mutex;
  std::unordered_map<RandomState*, std::shared_ptr<RandomState>> states;
  RandomLogFn log;
};

// Never destroyed: the leak check at unload and late frees still reach it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The state of a registered handle, kept alive for the caller even if it is freed meanwhile.
std::shared_ptr<RandomState> Find(RandHandle handle) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto it = registry.states.find(handle);
  return it == registry.states.end() ? nullptr : it->second;
}

// GOST 34.311 with the default table over the parts, into digest; on failure digest is
// zero-filled and the state marked failed.
void Mix(RandomState& state, std::initializer_list<Bytes> parts) {
  // An exception from the hash, such as a library that cannot be loaded, also fails the state and
  // zeroes the digest before the exception is passed on.
  try {
    TaGOST34311 hash;
    ByteBuffer result;
    bool ok = hash.HashInit();
    for (Bytes part : parts) ok = ok && hash.HashUpdate(part);
    // A digest of any size other than 32 bytes counts as a failure.
    ok = ok && hash.HashFinal(result) && result.size() == RandomState::kDigestSize;
    if (ok) {
      std::memcpy(state.digest, result.data(), RandomState::kDigestSize);
      return;
    }
  } catch (...) {
    state.failed = true;
    Wipe(state.digest);
    throw;
  }
  state.failed = true;
  Wipe(state.digest);
}

// n pool bytes from index from, wrapping at limit, into out.
void CopyPool(const RandomState& state, size_t from, size_t limit, size_t n, uint8_t* out) {
  // limit is the wrap point: the whole pool when adding, only the filled part when reading.
  for (size_t k = 0; k < n; ++k) out[k] = state.pool[(from + k) % limit];
}

void AddLocked(RandomState& state, Bytes bytes) {
  // Position and filled advance before mixing, while i keeps the index where the input starts.
  size_t i = state.position;
  state.position += bytes.size();
  // Once a write reaches the end of the pool, the whole pool counts as filled. For example,
  // position 1000 plus 40 bytes gives 1040, which is at least 1023, so position becomes 17 and
  // filled becomes 1023.
  if (state.position >= kRandomPoolSize) {
    state.position %= kRandomPoolSize;
    state.filled = kRandomPoolSize;
  } else if (state.filled < state.position) {
    state.filled = state.position;
  }
  uint8_t pool_part[RandomState::kDigestSize];
  // Each slice of up to 32 input bytes is hashed together with the previous digest and the pool
  // bytes it will land on. The new digest is then XORed over those pool bytes, so each digest
  // depends on every earlier input.
  for (size_t off = 0; off < bytes.size(); off += RandomState::kDigestSize) {
    const size_t n = std::min(RandomState::kDigestSize, bytes.size() - off);
    CopyPool(state, i, kRandomPoolSize, n, pool_part);
    Mix(state, {Bytes(state.digest), Bytes(pool_part, n), bytes.subspan(off, n)});
    for (size_t k = 0; k < n; ++k) {
      // i is wrapped before each write, because it may start at the end of the pool or reach it
      // partway through.
      i %= kRandomPoolSize;
      state.pool[i++] ^= state.digest[k];
    }
  }
  Wipe(pool_part);
}

// System values that differ between processes, threads and moments, with the operating system's
// random bytes first. Every byte is defined: the record is zero-filled before it is filled in.
struct SeedRecord {
  uint8_t os_random[32];
  timespec clocks[5];
  pid_t process_id;
  pid_t thread_id;
  rusage usage;
  uintptr_t addresses[5];
};

void ReadOsRandom(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    // getrandom may return fewer bytes than asked for. The loop retries on EINTR and stops on any
    // other error.
    const ssize_t n = getrandom(out + done, size - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  // /dev/urandom is used only for the bytes getrandom did not supply.
  if (done == size) return;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  // If neither source works, the missing bytes keep their zero fill and the seed rests on the
  // other fields.
  if (fd < 0) return;
  while (done < size) {
    const ssize_t n = read(fd, out + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
}

void FillSeedRecord(SeedRecord& record, const RandomState* state) {
  std::memset(&record, 0, sizeof record);
  ReadOsRandom(record.os_random, sizeof record.os_random);
  const clockid_t clocks[] = {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_BOOTTIME,
                              CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID};
  for (size_t i = 0; i < std::size(clocks); ++i) clock_gettime(clocks[i], &record.clocks[i]);
  record.process_id = getpid();
  record.thread_id = gettid();
  getrusage(RUSAGE_SELF, &record.usage);
  record.addresses[0] = reinterpret_cast<uintptr_t>(&record);  // the stack
  record.addresses[1] = reinterpret_cast<uintptr_t>(state);    // the heap
  // Clearing the low 16 bits keeps only the coarse position of this module's code in memory.
  record.addresses[2] = reinterpret_cast<uintptr_t>(&FillSeedRecord) & ~uintptr_t{0xFFFF};
  record.addresses[3] = reinterpret_cast<uintptr_t>(&RAND_bytes);
  record.addresses[4] = reinterpret_cast<uintptr_t>(&getpid);  // the C library
}

void Log(const std::string& message) {
  Registry& registry = TheRegistry();
  // The log function is copied under the lock and called outside it, so a callback that calls
  // SetRandomLog does not deadlock.
  RandomLogFn log;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    log = registry.log;
  }
  if (log) {
    log(message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

// A throw at unload would end the host process, so leaks are reported, never raised.
struct LeakCheckAtUnload {
  ~LeakCheckAtUnload() { ReportRandomStateLeaks(); }
} leak_check_at_unload;

}  // namespace

RandHandle RandCreate(uint32_t tag) {
  // The state's address serves as both the handle and the registry key, so a handle is valid
  // exactly while its entry exists.
  auto state = std::make_shared<RandomState>();
  state->tag = tag;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.states.emplace(state.get(), state);
  return state.get();
}

void RandFree(RandHandle handle) {
  // doomed is declared before the lock guard, so it is destroyed after the lock is released. If
  // this was the last reference, the wiping destructor runs outside the registry lock.
  std::shared_ptr<RandomState> doomed;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto it = registry.states.find(handle);
  if (it == registry.states.end()) return;
  doomed = std::move(it->second);
  registry.states.erase(it);
  // Freed when the last running call on it lets go (here, unless one is running).
}

void RandAdd(RandHandle handle, std::span<const uint8_t> bytes) {
  const std::shared_ptr<RandomState> state = Find(handle);
  if (!state) throw Error("RAND_add invalid handle");
  std::lock_guard<std::mutex> lock(state->lock);
  AddLocked(*state, bytes);
}

bool RAND_bytes(RandHandle handle, std::span<uint8_t> out) {
  const std::shared_ptr<RandomState> found = Find(handle);
  if (!found) throw Error("RAND_bytes invalid handle");
  RandomState& state = *found;
  std::lock_guard<std::mutex> lock(state.lock);
  try {
    ++state.requests;
    // seeded is set before seeding, so seeding is never retried. A seed mix that fails marks the
    // state failed through Mix instead.
    if (!state.seeded) {
      state.seeded = true;
      SeedRecord record;
      FillSeedRecord(record, &state);
      AddLocked(state, Bytes(reinterpret_cast<const uint8_t*>(&record), sizeof record));
      Wipe(record);
    }
    // This check also comes after seeding, because a seed that failed to mix has already set
    // failed.
    if (state.failed) {
      Wipe(out);
      return false;
    }

    // Reading continues from the shared position and wraps at filled, not at the pool size. For
    // example, with filled 300, position 290 and 20 bytes asked for, position becomes 310 % 300 =
    // 10 and j walks 290..299, then 0..9. m is never 0 here, because the seed record has been
    // stirred in by this point.
    size_t j = state.position;
    const size_t m = state.filled;
    state.position += out.size();
    if (state.position > m) state.position %= m;

    constexpr size_t kChunk = 16;
    uint8_t pool_part[kChunk];
    for (size_t off = 0; off < out.size(); off += kChunk) {
      const size_t n = std::min(kChunk, out.size() - off);
      CopyPool(state, j, m, n, pool_part);
      // Each 16-byte chunk hashes the digest's upper half, the caller's current bytes in out and
      // the pool bytes together. The new digest's lower half is XORed back into the pool, and its
      // upper half becomes the output.
      Mix(state,
          {Bytes(state.digest + kChunk, kChunk), Bytes(out.data() + off, n), Bytes(pool_part, n)});
      for (size_t k = 0; k < n; ++k) {
        if (j >= m) j = 0;
        state.pool[j++] ^= state.digest[k];
        out[off + k] = state.digest[kChunk + k];
      }
    }
    Wipe(pool_part);

    uint8_t counter[4];
    StoreLe32(counter, state.output_counter++);
    // The closing mix with a little-endian request counter replaces the digest, so the next
    // request does not start from the upper half that was just returned.
    Mix(state, {Bytes(counter, sizeof counter), Bytes(state.digest)});
  } catch (...) {
    // Any exception fails the state permanently and zeroes out before being passed on.
    state.failed = true;
    Wipe(out);
    throw;
  }
  // A Mix that failed without throwing also lands here, and the output is zeroed.
  if (state.failed) {
    Wipe(out);
    return false;
  }
  return true;
}

size_t RandomStateCount() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.states.size();
}

void SetRandomLog(RandomLogFn log) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.log = std::move(log);
}

size_t ReportRandomStateLeaks() {
  const size_t count = RandomStateCount();
  if (count > 0) {
    Log("Resource leak: " + std::to_string(count) + " instance(s) of RandHandle left");
  }
  return count;
}

}  // namespace quillon::ackseal
