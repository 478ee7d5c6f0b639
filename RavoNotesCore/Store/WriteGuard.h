#pragma once
// Guards: checks a caller adds to every write of a note store.
//
// A guard runs inside the write transaction twice: at WriteStage::begin,
// before the write's own statements, and at WriteStage::beforeCommit, after
// them and just before the commit. Whatever it throws rolls the whole write
// back and reaches the caller unchanged. The automation uses guards to refuse
// writes to a library whose schema moved on and notes outside its scope.
#include <functional>

namespace ravo {

class Database;

enum class WriteStage { begin, beforeCommit };

using WriteGuard = std::function<void(Database& db, WriteStage stage)>;

}  // namespace ravo
