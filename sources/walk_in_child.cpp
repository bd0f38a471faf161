#include "walk_in_child.h"

#include "file_system_walk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmoor::sources {
namespace {

// Each record: a kind byte, a 32-bit length, then its fields.
enum Kind : std::uint8_t {
  KindDisk = 'D',
  KindFragmented = 'F',
  KindMessage = 'M',
  KindAlive = 'A',
};

class Encoder {
 public:
  void Number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>(value >> (8 * i)));
  }
  void Text(const std::string& text) {
    Number(text.size());
    bytes_ += text;
  }
  std::string Record(Kind kind) const {
    std::string record(1, static_cast<char>(kind));
    const auto length = static_cast<std::uint32_t>(bytes_.size());
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<char>(length >> (8 * i)));
    return record + bytes_;
  }

 private:
  std::string bytes_;
};

class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::uint64_t Number() {
    if (bytes_.size() < 8) return Fail();
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
      value |= std::uint64_t{static_cast<std::uint8_t>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(8);
    return value;
  }
  std::string Text() {
    const std::uint64_t size = Number();
    if (!ok_ || size > bytes_.size()) return Fail(), std::string();
    std::string text(bytes_.substr(0, size));
    bytes_.remove_prefix(size);
    return text;
  }

 private:
  std::uint64_t Fail() {
    ok_ = false;
    bytes_ = {};
    return 0;
  }
  std::string_view bytes_;
  bool ok_ = true;
};

void PutOrigin(Encoder& e, const FileOrigin& origin) {
  e.Text(origin.volume);
  e.Text(origin.path);
  e.Number(origin.deleted);
  e.Number(origin.reassembled);
  e.Number(origin.storedLength);
  e.Number(origin.fragments.size());
  for (const Fragment& f : origin.fragments) {
    e.Number(f.fileOffset);
    e.Number(f.imageOffset);
    e.Number(f.length);
    e.Number(f.sparse);
  }
}

FileOrigin GetOrigin(Decoder& d) {
  FileOrigin origin;
  origin.volume = d.Text();
  origin.path = d.Text();
  origin.deleted = d.Number() != 0;
  origin.reassembled = d.Number() != 0;
  origin.storedLength = d.Number();
  const std::uint64_t count = d.Number();
  for (std::uint64_t i = 0; i < count && d.ok(); ++i) {
    Fragment f;
    f.fileOffset = d.Number();
    f.imageOffset = d.Number();
    f.length = d.Number();
    f.sparse = d.Number() != 0;
    origin.fragments.push_back(f);
  }
  return origin;
}

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The child's side: every finding goes down the pipe at once.
class PipeReceiver : public WalkReceiver {
 public:
  explicit PipeReceiver(int fd) : fd_(fd) {}
  void Disk(DiskFile disk) override {
    Encoder e;
    PutOrigin(e, disk.origin);
    e.Number(disk.namedAsDisk);
    e.Text(std::string(disk.bytes.begin(), disk.bytes.end()));
    e.Number(disk.archive);
    Send(e.Record(KindDisk));
  }
  void FragmentedFile(FileOrigin file) override {
    Encoder e;
    PutOrigin(e, file);
    Send(e.Record(KindFragmented));
  }
  void Message(const std::string& text) override {
    Encoder e;
    e.Text(text);
    Send(e.Record(KindMessage));
  }
  void Alive() override { Send(Encoder().Record(KindAlive)); }
  void Send(const std::string& record) {
    if (!WriteAll(fd_, record)) ::_exit(1);  // the parent has gone
  }

 private:
  int fd_;
};

}  // namespace

// The parent's side: records as they arrive, possibly cut anywhere.
class RecordReader {
 public:
  explicit RecordReader(WalkFindings& findings) : findings_(findings) {}
  void Add(const char* bytes, std::size_t size) {
    pending_.append(bytes, size);
    while (pending_.size() >= 5) {
      std::uint32_t length = 0;
      for (int i = 0; i < 4; ++i)
        length |= std::uint32_t{static_cast<std::uint8_t>(pending_[1 + i])} << (8 * i);
      if (pending_.size() < 5 + std::size_t{length}) return;
      Take(static_cast<Kind>(pending_[0]), std::string_view(pending_).substr(5, length));
      pending_.erase(0, 5 + std::size_t{length});
    }
  }

 private:
  void Take(Kind kind, std::string_view payload) {
    Decoder d(payload);
    switch (kind) {
      case KindDisk: {
        DiskFile disk;
        disk.origin = GetOrigin(d);
        disk.namedAsDisk = d.Number() != 0;
        const std::string bytes = d.Text();
        disk.bytes.assign(bytes.begin(), bytes.end());
        disk.archive = d.Number() != 0;
        if (d.ok()) findings_.Disk(std::move(disk));
        break;
      }
      case KindFragmented: {
        FileOrigin file = GetOrigin(d);
        if (d.ok()) findings_.FragmentedFile(std::move(file));
        break;
      }
      case KindMessage: {
        std::string text = d.Text();
        if (d.ok()) findings_.Message(text);
        break;
      }
      case KindAlive:
        break;
    }
  }
  WalkFindings& findings_;
  std::string pending_;
};

namespace {

// A file system that claims gigabytes of tables makes the library try to
// allocate them: the child stops there instead of the machine. Address
// sanitizer reserves far more address space than it uses, so its builds go
// without the limit.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLMOOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMOOR_ADDRESS_SANITIZER 1
#endif
#endif

void LimitMemory() {
#ifndef QUILLMOOR_ADDRESS_SANITIZER
  const rlimit limit{ChildMemoryBytes, ChildMemoryBytes};
  ::setrlimit(RLIMIT_AS, &limit);
#endif
}

// How the child ended, as a reason for a message; nothing when it finished.
std::optional<std::string> HowItEnded(int status, bool stuck) {
  if (stuck) return "it stopped making progress";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // Stopped by the person running the scan, who knows.
    if (signal == SIGINT || signal == SIGTERM) return std::nullopt;
    return std::string("it failed (") + strsignal(signal) + ")";
  }
  return "it failed";
}

}  // namespace

ChildWalk::ChildWalk(const std::function<void(WalkReceiver&)>& walk, std::string what,
                     int silenceSeconds)
    : what_(std::move(what)),
      silence_(std::chrono::seconds(silenceSeconds)),
      lastSign_(std::chrono::steady_clock::now()),
      reader_(std::make_unique<RecordReader>(findings_)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    // No child to be had: walk here.
    walk(findings_);
    return;
  }
  child_ = ::fork();
  if (child_ < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    walk(findings_);
    return;
  }
  if (child_ == 0) {
    ::close(fds[0]);
    // A stop asked for with Ctrl-C or SIGTERM ends the walk at once; the
    // parent goes on to its own stop.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    LimitMemory();
    // The library turns every FAT time stamp into calendar time, and with TZ
    // unset the C library looks at the system's time zone file again each
    // time: a third of a walk's time on a card of small files. The walk
    // reports no times, so any zone serves.
    ::setenv("TZ", "UTC", 0);
    PipeReceiver pipe(fds[1]);
    walk(pipe);
    ::_exit(0);
  }
  ::close(fds[1]);
  fd_ = fds[0];
}

ChildWalk::~ChildWalk() {
  if (fd_ >= 0) Stop();
}

bool ChildWalk::Poll() {
  if (fd_ >= 0) Read(0);
  return fd_ < 0;
}

void ChildWalk::Wait() {
  while (fd_ >= 0) {
    const auto left = silence_ - (std::chrono::steady_clock::now() - lastSign_);
    Read(static_cast<int>(
        std::max<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0)));
  }
}

void ChildWalk::Stop() {
  if (fd_ < 0) return;
  stopped_ = true;
  ::kill(child_, SIGTERM);
  Wait();
}

void ChildWalk::Read(int timeoutMilliseconds) {
  char chunk[65536];
  for (;;) {
    pollfd wait{fd_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (std::chrono::steady_clock::now() - lastSign_ < silence_) return;  // nothing yet
      ::kill(child_, SIGKILL);
      End(true);
      return;
    }
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      End(false);
      return;
    }
    lastSign_ = std::chrono::steady_clock::now();
    reader_->Add(chunk, static_cast<std::size_t>(got));
    // Take what else has arrived, but wait no more once something came.
    timeoutMilliseconds = 0;
  }
}

void ChildWalk::End(bool stuck) {
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  if (const std::optional<std::string> reason = HowItEnded(status, stuck)) {
    findings_.Message("The walk of the file systems in " + what_ + " ended early: " + *reason +
                      "; the disks it found so far are kept");
  }
}

void WalkInChild(const std::string& path, WalkFindings& findings) {
  WalkInChild([&path](WalkReceiver& receiver) { WalkImageFile(path, receiver); }, path,
              WalkSilenceSeconds, findings);
}

void WalkInChild(const std::function<void(WalkReceiver&)>& walk, const std::string& what,
                 int silenceSeconds, WalkFindings& findings) {
  ChildWalk child(walk, what, silenceSeconds);
  child.Wait();
  findings = std::move(child.Findings());
}

}  // namespace quillmoor::sources
