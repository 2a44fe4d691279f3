#pragma once
// Names of the debugger channel's shared-memory blocks, which the IDE makes and a runtime attaches to.
#include <sys/types.h>

#include <string>

namespace platform {

// The system-wide name of the block `key` ("game_corvex", "game_debug") for the user `uid`: the key, "_u" and the
// decimal uid, e.g. "game_corvex_u1000". Each user's IDE thus has blocks of its own, and another user's blocks (or
// anything else left under the bare key) never stand in its way.
//
// Both ends use this name as the QSharedMemory key. Qt turns a key K into System V objects in the temporary folder
// T (TMPDIR, else /tmp); with L = the ASCII letters of K in order and H = the lower-case hex SHA-1 of K in UTF-8:
//   segment: shmget(ftok("T/qipc_sharedmemory_" L H, 'Q'), ...)
//   its lock: a semaphore set of one, semget(ftok("T/qipc_systemsem_" L H, 'Q'), 1, ...), initial value 1,
//             taken with semop(-1, SEM_UNDO) and given back with semop(+1, SEM_UNDO).
// ftok needs the file to exist; whoever comes first creates it empty (mode 0640).
// A runtime without Qt derives the same names from this function's result.
std::string sharedBlockName(const std::string& key, uid_t uid);

// The same for the user this process runs as (its effective uid).
std::string sharedBlockName(const std::string& key);

}  // namespace platform
