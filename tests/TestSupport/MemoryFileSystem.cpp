#include "TestSupport/MemoryFileSystem.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <system_error>

namespace ravo::testing {

struct MemoryFileSystem::Node {
  bool folder = false;
  std::uint64_t inode = 0;
  std::uint32_t permissions = 0;
  std::uint64_t links = 0;
  std::string data;                                             // what a program reads now
  std::string syncedData;                                       // what the disk holds
  std::map<std::string, std::shared_ptr<Node>> entries;         // now
  std::map<std::string, std::shared_ptr<Node>> durableEntries;  // on the disk
  std::map<std::string, std::string> attributes;
};

struct MemoryFileSystem::State {
  std::mutex mutex;
  std::shared_ptr<Node> root;
  std::uint64_t nextInode = 2;
  std::uint64_t generation = 0;  // bumped by a power loss
  std::set<std::uint64_t> locked;
  std::vector<Access> log;
};

namespace {

using Node = MemoryFileSystem::Node;
using State = MemoryFileSystem::State;
using Operation = FileSystem::Operation;

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), "memory file system: " + path.string());
}

std::vector<std::string> componentsOf(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.lexically_normal()) {
    std::string text = part.string();
    if (text.empty() || text == "/" || text == ".") continue;
    if (text == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(text);
  }
  return parts;
}

// The folder holding the last component, and that component's name. The
// name is empty for the root.
std::pair<std::shared_ptr<Node>, std::string> parentOf(State& state, const std::filesystem::path& path) {
  std::vector<std::string> parts = componentsOf(path);
  std::shared_ptr<Node> folder = state.root;
  if (parts.empty()) return {folder, {}};
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto found = folder->entries.find(parts[i]);
    if (found == folder->entries.end()) fail(ENOENT, path);
    if (!found->second->folder) fail(ENOTDIR, path);
    folder = found->second;
  }
  return {folder, parts.back()};
}

std::shared_ptr<Node> find(State& state, const std::filesystem::path& path) {
  auto [folder, name] = parentOf(state, path);
  if (name.empty()) return folder;
  auto found = folder->entries.find(name);
  if (found == folder->entries.end()) fail(ENOENT, path);
  return found->second;
}

std::shared_ptr<Node> makeNode(State& state, bool folder, std::uint32_t permissions) {
  auto node = std::make_shared<Node>();
  node->folder = folder;
  node->inode = state.nextInode++;
  node->permissions = permissions & 07777;
  return node;
}

void attach(Node& folder, const std::string& name, const std::shared_ptr<Node>& node) {
  folder.entries[name] = node;
  ++node->links;
}

void detach(Node& folder, const std::string& name) {
  auto found = folder.entries.find(name);
  --found->second->links;
  folder.entries.erase(found);
}

FileStatus statusOf(const Node& node) {
  FileStatus out;
  out.type = node.folder ? FileStatus::Type::directory : FileStatus::Type::regular;
  out.size = node.folder ? 0 : node.data.size();
  out.permissions = node.permissions;
  out.linkCount = node.links;
  out.device = 1;
  out.inode = node.inode;
  return out;
}

void visit(const std::shared_ptr<Node>& node, std::set<Node*>& seen, const std::function<void(Node&)>& action) {
  if (!seen.insert(node.get()).second) return;
  action(*node);
  if (node->folder) {
    for (auto& [name, child] : node->entries) visit(child, seen, action);
  }
}

class MemoryFile final : public FileSystem::File {
 public:
  MemoryFile(std::shared_ptr<State> state, std::shared_ptr<Node> node, std::filesystem::path path, bool readable,
             bool writable)
      : state_(std::move(state)),
        node_(std::move(node)),
        path_(std::move(path)),
        readable_(readable),
        writable_(writable),
        generation_(state_->generation) {}

  std::size_t read(void* buffer, std::size_t size) override {
    auto lock = enterLocked(Operation::read);
    if (!readable_) fail(EBADF, path_);
    std::size_t n = position_ < node_->data.size() ? std::min(size, node_->data.size() - position_) : 0;
    std::memcpy(buffer, node_->data.data() + position_, n);
    position_ += n;
    return n;
  }
  void write(std::string_view data) override {
    auto lock = enterLocked(Operation::write);
    if (!writable_) fail(EBADF, path_);
    if (node_->data.size() < position_ + data.size()) node_->data.resize(position_ + data.size());
    node_->data.replace(position_, data.size(), data);
    position_ += data.size();
  }
  void sync() override {
    auto lock = enterLocked(Operation::syncFile);
    node_->syncedData = node_->data;
  }
  void seek(std::uint64_t offset) override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (closed_) fail(EBADF, path_);
    position_ = static_cast<std::size_t>(offset);
  }
  void truncate(std::uint64_t size) override {
    auto lock = enterLocked(Operation::truncateFile);
    if (!writable_) fail(EINVAL, path_);
    node_->data.resize(static_cast<std::size_t>(size));
  }
  FileStatus status() override {
    auto lock = enterLocked(Operation::statusFile);
    return statusOf(*node_);
  }
  void close() override {
    if (closed_) return;
    auto lock = enterLocked(Operation::closeFile);
    closed_ = true;
  }
  const std::filesystem::path& path() const override { return path_; }

 private:
  // Locks the state, logs the call and checks the file is still usable.
  std::unique_lock<std::mutex> enterLocked(Operation operation) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->log.push_back({operation, path_.string()});
    if (closed_) fail(EBADF, path_);
    if (generation_ != state_->generation) fail(EIO, path_);
    return lock;
  }

  std::shared_ptr<State> state_;
  std::shared_ptr<Node> node_;
  std::filesystem::path path_;
  bool readable_;
  bool writable_;
  std::uint64_t generation_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

class MemoryLock final : public FileSystem::Lock {
 public:
  MemoryLock(std::shared_ptr<State> state, std::uint64_t inode)
      : state_(std::move(state)), inode_(inode), generation_(state_->generation) {}
  ~MemoryLock() override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (generation_ == state_->generation) state_->locked.erase(inode_);
  }

 private:
  std::shared_ptr<State> state_;
  std::uint64_t inode_;
  std::uint64_t generation_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) {
  state_->root = makeNode(*state_, true, 0755);
  state_->root->links = 1;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Locks the state and logs the call.
std::unique_lock<std::mutex> MemoryFileSystem::enter(Operation operation, const std::filesystem::path& path) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->log.push_back({operation, path.string()});
  return lock;
}

std::unique_ptr<FileSystem::File> MemoryFileSystem::open(const std::filesystem::path& path, OpenMode mode,
                                                         std::uint32_t permissions) {
  auto guard = enter(Operation::open, path);
  auto [folder, name] = parentOf(*state_, path);
  if (name.empty()) fail(EISDIR, path);
  auto found = folder->entries.find(name);
  std::shared_ptr<Node> node = found == folder->entries.end() ? nullptr : found->second;
  if (node && node->folder) fail(EISDIR, path);
  switch (mode) {
    case OpenMode::read:
    case OpenMode::writeExisting:
    case OpenMode::readWrite:
      if (!node) fail(ENOENT, path);
      break;
    case OpenMode::createNew:
      if (node) fail(EEXIST, path);
      [[fallthrough]];
    case OpenMode::createOrTruncate:
      if (!node) {
        node = makeNode(*state_, false, permissions);
        attach(*folder, name, node);
      }
      node->data.clear();
      break;
  }
  const bool readable = mode == OpenMode::read || mode == OpenMode::readWrite;
  return std::make_unique<MemoryFile>(state_, node, path, readable, mode != OpenMode::read);
}

std::optional<FileStatus> MemoryFileSystem::status(const std::filesystem::path& path, bool) {
  auto guard = enter(Operation::status, path);
  try {
    return statusOf(*find(*state_, path));
  } catch (const std::system_error& error) {
    if (error.code().value() == ENOENT || error.code().value() == ENOTDIR) return std::nullopt;
    throw;
  }
}

std::vector<std::string> MemoryFileSystem::list(const std::filesystem::path& folder) {
  auto guard = enter(Operation::list, folder);
  std::shared_ptr<Node> node = find(*state_, folder);
  if (!node->folder) fail(ENOTDIR, folder);
  std::vector<std::string> names;
  for (const auto& [name, child] : node->entries) names.push_back(name);
  return names;
}

void MemoryFileSystem::makeFolder(const std::filesystem::path& path, std::uint32_t permissions) {
  auto guard = enter(Operation::makeFolder, path);
  auto [folder, name] = parentOf(*state_, path);
  if (name.empty() || folder->entries.count(name) != 0) fail(EEXIST, path);
  attach(*folder, name, makeNode(*state_, true, permissions));
}

void MemoryFileSystem::removeFolder(const std::filesystem::path& path) {
  auto guard = enter(Operation::removeFolder, path);
  auto [folder, name] = parentOf(*state_, path);
  if (name.empty()) fail(EBUSY, path);
  std::shared_ptr<Node> node = find(*state_, path);
  if (!node->folder) fail(ENOTDIR, path);
  if (!node->entries.empty()) fail(ENOTEMPTY, path);
  detach(*folder, name);
}

void MemoryFileSystem::syncFolder(const std::filesystem::path& path) {
  auto guard = enter(Operation::syncFolder, path);
  std::shared_ptr<Node> node = find(*state_, path);
  if (!node->folder) fail(ENOTDIR, path);
  node->durableEntries = node->entries;
}

namespace {

void move(State& state, const std::filesystem::path& from, const std::filesystem::path& to, bool exclusive) {
  auto [fromFolder, fromName] = parentOf(state, from);
  auto [toFolder, toName] = parentOf(state, to);
  if (fromName.empty() || toName.empty()) fail(EBUSY, from);
  std::shared_ptr<Node> node = find(state, from);
  auto existing = toFolder->entries.find(toName);
  if (existing != toFolder->entries.end()) {
    if (exclusive) fail(EEXIST, to);
    const std::shared_ptr<Node>& target = existing->second;
    if (target == node) return;
    if (node->folder && !target->folder) fail(ENOTDIR, to);
    if (!node->folder && target->folder) fail(EISDIR, to);
    if (target->folder && !target->entries.empty()) fail(ENOTEMPTY, to);
  }
  if (node->folder) {
    std::vector<std::string> a = componentsOf(from);
    std::vector<std::string> b = componentsOf(to);
    if (b.size() > a.size() && std::equal(a.begin(), a.end(), b.begin())) fail(EINVAL, to);
  }
  if (existing != toFolder->entries.end()) detach(*toFolder, toName);
  detach(*fromFolder, fromName);
  attach(*toFolder, toName, node);
}

}  // namespace

void MemoryFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto guard = enter(Operation::rename, from);
  move(*state_, from, to, false);
}

void MemoryFileSystem::renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto guard = enter(Operation::renameExclusive, from);
  move(*state_, from, to, true);
}

void MemoryFileSystem::link(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto guard = enter(Operation::link, from);
  std::shared_ptr<Node> node = find(*state_, from);
  if (node->folder) fail(EPERM, from);
  auto [folder, name] = parentOf(*state_, to);
  if (name.empty() || folder->entries.count(name) != 0) fail(EEXIST, to);
  attach(*folder, name, node);
}

void MemoryFileSystem::unlink(const std::filesystem::path& path) {
  auto guard = enter(Operation::unlink, path);
  auto [folder, name] = parentOf(*state_, path);
  std::shared_ptr<Node> node = find(*state_, path);
  if (node->folder) fail(EISDIR, path);
  detach(*folder, name);
}

std::unique_ptr<FileSystem::Lock> MemoryFileSystem::tryLock(const std::filesystem::path& path,
                                                            std::uint32_t permissions) {
  auto guard = enter(Operation::lock, path);
  auto [folder, name] = parentOf(*state_, path);
  if (name.empty()) fail(EISDIR, path);
  auto found = folder->entries.find(name);
  std::shared_ptr<Node> node;
  if (found == folder->entries.end()) {
    node = makeNode(*state_, false, permissions);
    attach(*folder, name, node);
  } else {
    node = found->second;
  }
  if (node->folder) fail(EISDIR, path);
  if (!state_->locked.insert(node->inode).second) return nullptr;
  return std::make_unique<MemoryLock>(state_, node->inode);
}

std::optional<std::string> MemoryFileSystem::attribute(const std::filesystem::path& path, const std::string& name) {
  auto guard = enter(Operation::getAttribute, path);
  std::shared_ptr<Node> node = find(*state_, path);
  auto found = node->attributes.find(name);
  if (found == node->attributes.end()) return std::nullopt;
  return found->second;
}

void MemoryFileSystem::setAttribute(const std::filesystem::path& path, const std::string& name,
                                    std::string_view value) {
  auto guard = enter(Operation::setAttribute, path);
  find(*state_, path)->attributes[name] = std::string(value);
}

void MemoryFileSystem::simulatePowerLoss() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  std::set<Node*> seen;
  // Restore through the durable names only: what was never durably named is gone.
  std::function<void(const std::shared_ptr<Node>&)> restore = [&](const std::shared_ptr<Node>& node) {
    if (!seen.insert(node.get()).second) return;
    node->links = 0;
    if (node->folder) {
      node->entries = node->durableEntries;
      for (auto& [name, child] : node->entries) restore(child);
    } else {
      node->data = node->syncedData;
    }
  };
  restore(state_->root);
  seen.clear();
  visit(state_->root, seen, [](Node& node) {
    for (auto& [name, child] : node.entries) ++child->links;
  });
  state_->root->links = 1;
  state_->locked.clear();
  ++state_->generation;
}

void MemoryFileSystem::syncEverything() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  std::set<Node*> seen;
  visit(state_->root, seen, [](Node& node) {
    node.durableEntries = node.entries;
    node.syncedData = node.data;
  });
}

std::map<std::string, std::string> MemoryFileSystem::filesBelow(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  std::map<std::string, std::string> files;
  std::function<void(const Node&, const std::string&)> walk = [&](const Node& node, const std::string& prefix) {
    for (const auto& [name, child] : node.entries) {
      std::string path = prefix.empty() ? name : prefix + "/" + name;
      if (child->folder) {
        walk(*child, path);
      } else {
        files[path] = child->data;
      }
    }
  };
  std::shared_ptr<Node> start;
  try {
    start = find(*state_, folder);
  } catch (const std::system_error&) {
    return files;
  }
  if (start->folder) walk(*start, "");
  return files;
}

std::vector<MemoryFileSystem::Access> MemoryFileSystem::log() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->log;
}

void MemoryFileSystem::clearLog() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->log.clear();
}

}  // namespace ravo::testing
