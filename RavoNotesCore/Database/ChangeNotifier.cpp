#include "RavoNotesCore/Database/ChangeNotifier.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("database");
  return instance;
}

std::string errnoText(int error) {
  return std::strerror(error);
}

bool isPrivateFolderOfThisUser(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

// Makes the channel folder (mode 0700) and checks that it is a private folder
// of this user, so that no other user can post or read our channel files.
// Returns an error text, or an empty text when the folder is usable.
std::string prepareDirectory(const std::filesystem::path& directory) {
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot create " + directory.string() + ": " + errnoText(errno);
  }
  if (!isPrivateFolderOfThisUser(directory)) {
    return directory.string() + " is not a private folder of this user";
  }
  return {};
}

// A channel name that is safe as one file name; others are hashed.
std::string fileNameForChannel(const std::string& channel) {
  bool plain = !channel.empty() && channel.size() <= 200 && channel[0] != '.';
  for (char c : channel) {
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!allowed) plain = false;
  }
  if (plain) return channel;
  return "channel-" + crypto::sha256Hex(channel).substr(0, 32);
}

struct Observation {
  std::string directory;
  std::string fileName;
  std::function<void()> handler;
  std::mutex activeMutex;
  bool active = true;
};

// The process-wide watcher: one inotify descriptor and one delivery thread,
// made on first use and kept for the life of the process (deliberately never
// destroyed, so that no exit-time destructor races the thread).
class Watcher {
 public:
  static Watcher& shared() {
    static Watcher* instance = new Watcher();
    return *instance;
  }

  // Returns an error text, or empty on success.
  std::string add(const std::shared_ptr<Observation>& observation) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) {
      fd_ = inotify_init1(IN_CLOEXEC);
      if (fd_ < 0) return "inotify_init1 failed: " + errnoText(errno);
    }
    int wd = inotify_add_watch(fd_, observation->directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
    if (wd < 0) return "inotify_add_watch on " + observation->directory + " failed: " + errnoText(errno);
    directories_[wd] = observation->directory;
    observations_.push_back(observation);
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    return {};
  }

  void remove(const std::shared_ptr<Observation>& observation) {
    std::lock_guard lock(mutex_);
    std::erase(observations_, observation);
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "ravo-notifier");
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
      ssize_t length = read(fd_, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR) continue;
        logger().error("change notifications stopped: " + errnoText(errno));
        return;
      }
      // Every event of one read is one delivery per channel: bursts merge.
      std::set<std::pair<std::string, std::string>> channels;
      bool overflow = false;
      {
        std::lock_guard lock(mutex_);
        for (char* p = buffer; p < buffer + length;) {
          auto* event = reinterpret_cast<struct inotify_event*>(p);
          if (event->mask & IN_Q_OVERFLOW) overflow = true;
          auto found = directories_.find(event->wd);
          if (found != directories_.end() && event->len > 0) channels.emplace(found->second, event->name);
          p += sizeof(struct inotify_event) + event->len;
        }
      }
      deliver(channels, overflow);
    }
  }

  void deliver(const std::set<std::pair<std::string, std::string>>& channels, bool everyone) {
    std::vector<std::shared_ptr<Observation>> targets;
    {
      std::lock_guard lock(mutex_);
      for (const auto& observation : observations_) {
        if (everyone || channels.count({observation->directory, observation->fileName})) {
          targets.push_back(observation);
        }
      }
    }
    for (const auto& observation : targets) {
      bool active;
      {
        std::lock_guard lock(observation->activeMutex);
        active = observation->active;
      }
      if (!active) continue;
      try {
        observation->handler();
      } catch (const std::exception& error) {
        logger().error(std::string("change handler failed: ") + error.what());
      } catch (...) {
        logger().error("change handler failed");
      }
    }
  }

  std::mutex mutex_;
  int fd_ = -1;
  bool started_ = false;
  std::map<int, std::string> directories_;
  std::vector<std::shared_ptr<Observation>> observations_;
};

}  // namespace

ChangeNotifier::ChangeNotifier(std::string channel) : channel_(std::move(channel)) {}

std::filesystem::path ChangeNotifier::channelDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()) {
      return std::filesystem::path(runtime) / "ravonotes-notify";
    }
  }
  return std::filesystem::path("/tmp") / ("ravonotes-notify-" + std::to_string(getuid()));
}

void ChangeNotifier::post() const {
  try {
    auto directory = channelDirectory();
    if (auto problem = prepareDirectory(directory); !problem.empty()) {
      logger().error("change notification not posted: " + problem);
      return;
    }
    auto path = directory / fileNameForChannel(channel_);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      logger().error("change notification not posted: cannot open " + path.string() + ": " + errnoText(errno));
      return;
    }
    // Rewriting the same byte keeps the file at one byte; closing it after a
    // write is the one inotify event (IN_CLOSE_WRITE) that watchers hear.
    if (pwrite(fd, "1", 1, 0) != 1) {
      logger().error("change notification not posted: write failed: " + errnoText(errno));
    }
    close(fd);
  } catch (const std::exception& error) {
    logger().error(std::string("change notification not posted: ") + error.what());
  }
}

ObservationToken ChangeNotifier::observe(std::function<void()> handler) const {
  auto observation = std::make_shared<Observation>();
  observation->handler = std::move(handler);
  std::string problem;
  try {
    auto directory = channelDirectory();
    problem = prepareDirectory(directory);
    if (problem.empty()) {
      observation->directory = directory.string();
      observation->fileName = fileNameForChannel(channel_);
      problem = Watcher::shared().add(observation);
    }
  } catch (const std::exception& error) {
    problem = error.what();
  }
  if (!problem.empty()) {
    logger().error("change notifications of " + channel_ + " cannot be observed: " + problem);
    return ObservationToken();
  }
  return ObservationToken([observation] {
    {
      std::lock_guard lock(observation->activeMutex);
      observation->active = false;
    }
    Watcher::shared().remove(observation);
  });
}

}  // namespace ravo
