#pragma once
// A file system of one buffer, header-only so that fuzzers and benchmarks
// can use it without the test library: "/f" reads from `content`, and a file
// opened for writing under any name appends to `written` (renames, syncs and
// removals succeed and do nothing). Everything else is refused. Not
// thread-safe.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::testing {

class BufferFileSystem final : public FileSystem {
 public:
  std::string content;
  std::string written;
  // When false, writes are dropped (for measuring what produces them).
  bool keepWrites = true;

  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode, std::uint32_t) override {
    if (mode == OpenMode::read) {
      if (path != "/f") throwENOENT();
      return std::make_unique<Reader>(content, path);
    }
    written.clear();
    return std::make_unique<Writer>(written, keepWrites, path);
  }
  std::optional<FileStatus> status(const std::filesystem::path& path, bool) override {
    if (path != "/f") return std::nullopt;
    FileStatus status;
    status.type = FileStatus::Type::regular;
    status.size = content.size();
    return status;
  }
  std::vector<std::string> list(const std::filesystem::path&) override { return {}; }
  void makeFolder(const std::filesystem::path&, std::uint32_t) override { throwENOENT(); }
  void removeFolder(const std::filesystem::path&) override { throwENOENT(); }
  void syncFolder(const std::filesystem::path&) override {}
  void rename(const std::filesystem::path&, const std::filesystem::path&) override {}
  void renameExclusive(const std::filesystem::path&, const std::filesystem::path&) override {}
  void link(const std::filesystem::path&, const std::filesystem::path&) override { throwENOENT(); }
  void unlink(const std::filesystem::path&) override {}
  std::unique_ptr<Lock> tryLock(const std::filesystem::path&, std::uint32_t) override { return nullptr; }
  std::optional<std::string> attribute(const std::filesystem::path&, const std::string&) override {
    return std::nullopt;
  }
  void setAttribute(const std::filesystem::path&, const std::string&, std::string_view) override {}

 private:
  [[noreturn]] static void throwENOENT() { throw std::system_error(ENOENT, std::generic_category()); }

  class Reader final : public File {
   public:
    Reader(const std::string& data, std::filesystem::path path) : data_(data), path_(std::move(path)) {}
    std::size_t read(void* buffer, std::size_t size) override {
      std::size_t count = std::min(size, data_.size() - position_);
      std::memcpy(buffer, data_.data() + position_, count);
      position_ += count;
      return count;
    }
    void write(std::string_view) override { throwENOENT(); }
    void sync() override {}
    void seek(std::uint64_t offset) override { position_ = std::min<std::size_t>(offset, data_.size()); }
    void truncate(std::uint64_t) override { throwENOENT(); }
    FileStatus status() override { return {}; }
    void close() override {}
    const std::filesystem::path& path() const override { return path_; }

   private:
    const std::string& data_;
    std::filesystem::path path_;
    std::size_t position_ = 0;
  };

  class Writer final : public File {
   public:
    Writer(std::string& out, bool keep, std::filesystem::path path) : out_(out), keep_(keep), path_(std::move(path)) {}
    std::size_t read(void*, std::size_t) override { return 0; }
    void write(std::string_view data) override {
      if (keep_) out_.append(data);
    }
    void sync() override {}
    void seek(std::uint64_t) override { throwENOENT(); }
    void truncate(std::uint64_t) override { throwENOENT(); }
    FileStatus status() override { return {}; }
    void close() override {}
    const std::filesystem::path& path() const override { return path_; }

   private:
    std::string& out_;
    bool keep_;
    std::filesystem::path path_;
  };
};

}  // namespace ravo::testing
