/*
 * Starts a python FUSE server that serves a file whose reads fail, waits until it is mounted, and
 * tears it down afterwards. The constructor first probes /dev/fuse and the interpreter, records
 * any reason it cannot go on in unavailable_, then forks and execs the server and polls every 10
 * ms, up to 1000 times, until Mounted() holds or the server exits. The destructor unmounts,
 * falling back to a lazy umount, waits up to 5 s for the server, then kills it. RunQuietly runs
 * those unmount commands with their output discarded.
 */
#include "failing_mount.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* Python = "/usr/bin/python3";
constexpr int NoFusepy = 77;  // the server's exit status without fusepy

// A program's arguments as exec takes them. Made before a fork: the child of
// a process with threads (the window's tests) must not allocate.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Runs a program to its end with its output thrown away; its exit status.
int RunQuietly(const std::vector<std::string>& arguments) {
  const std::vector<char*> argv = ArgumentVector(arguments);
  const pid_t child = ::fork();
  if (child == 0) {
    // In the child, output goes to /dev/null; a failed exec ends it with status 127.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A failed fork, a failed wait or a death by signal all give -1, so callers treat any nonzero
  // status as failure.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

FailingMount::FailingMount(const fs::path& backing, const fs::path& folder, const std::string& name,
                           const std::vector<ByteRange>& bad, bool cached)
    : mountPoint_(folder / "mnt"), file_(mountPoint_ / name) {
  // Opening /dev/fuse only probes whether FUSE is usable; the descriptor is closed at once.
  if (const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC); fuse < 0) {
    unavailable_ = "/dev/fuse cannot be opened here: no FUSE file system can be mounted";
    return;
  } else {
    ::close(fuse);
  }
  if (::access(Python, X_OK) != 0) {
    unavailable_ = std::string(Python) + " is missing: the failing file system is a python script";
    return;
  }
  fs::create_directories(mountPoint_);
  std::vector<std::string> arguments{Python, QUILLMOOR_FAILING_FS};
  if (cached) arguments.push_back("--cached");
  // Argument order: optional --cached, then backing, mount point and name, then each bad range as
  // "start-end".
  arguments.insert(arguments.end(), {backing.string(), mountPoint_.string(), name});
  for (const ByteRange& range : bad) {
    arguments.push_back(std::to_string(range.start) + "-" + std::to_string(range.end));
  }
  const std::vector<char*> argv = ArgumentVector(arguments);
  server_ = ::fork();
  if (server_ == 0) {
    ::execv(Python, argv.data());
    ::_exit(127);
  }
  // Wait until the file is served, or the server gives up.
  for (int tries = 0; tries < 1000; ++tries) {
    int status = 0;
    if (::waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      // The child is reaped here, so server_ becomes -1 and the destructor neither waits on it nor
      // unmounts.
      unavailable_ = WIFEXITED(status) && WEXITSTATUS(status) == NoFusepy
                         ? "python3-fusepy is not installed: no failing file system"
                         : "the failing FUSE file system could not be mounted here";
      return;
    }
    if (Mounted()) return;
    std::this_thread::sleep_for(10ms);
  }
  unavailable_ = "the failing FUSE file system did not come up within 10 s";
}

FailingMount::~FailingMount() {
  // -1 means no server was started or it has already been reaped.
  if (server_ < 0) return;
  if (Mounted() && RunQuietly({"fusermount3", "-u", mountPoint_.string()}) != 0) {
    RunQuietly({"umount", "-l", mountPoint_.string()});
  }
  // Unmounting ends the server; one that hangs is stopped.
  for (int tries = 0; tries < 500; ++tries) {
    if (::waitpid(server_, nullptr, WNOHANG) == server_) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(server_, SIGKILL);
  ::waitpid(server_, nullptr, 0);
  // After the kill, a lazy unmount detaches any mount the dead server left behind.
  RunQuietly({"umount", "-l", mountPoint_.string()});
}

bool FailingMount::Mounted() const {
  struct stat served {};
  struct stat parent {};
  // Mounted only when the served file exists and lies on a different device from the folder
  // holding the mount point.
  return ::stat(file_.c_str(), &served) == 0 &&
         ::stat(mountPoint_.parent_path().c_str(), &parent) == 0 && served.st_dev != parent.st_dev;
}

}  // namespace quillmoor::testing
