// Runs the engine binary as a child process with pipes on its standard input
// and output, in a directory of its own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class EngineProcess {
 public:
  // A fresh temporary directory; the engine runs in it with its log path set
  // to it unless the environment given says otherwise.
  EngineProcess() {
    std::string pattern = testing::TempDir() + "ostrak_run_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) directory_ = name.data();
  }
  ~EngineProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_engine_ >= 0) close(to_engine_);
    if (from_engine_ >= 0) close(from_engine_);
    if (!directory_.empty()) std::system(("rm -rf '" + directory_ + "'").c_str());
  }
  const std::string& directory() const { return directory_; }
  // Limits the address space of the engine started next (0: no limit), so
  // that a large allocation fails there.
  void LimitAddressSpace(size_t bytes) { address_space_limit_ = bytes; }
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Starts the engine with these arguments and extra environment settings.
  void Start(const std::vector<std::string>& arguments = {},
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (chdir(directory_.c_str()) != 0) _exit(127);
      if (address_space_limit_ != 0) {
        rlimit limit{address_space_limit_, address_space_limit_};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      }
      const char* names[] = {"OSTRAK_BOOK_PATH", "OSTRAK_LOG_PATH", "OSTRAK_TB_PATH",
                             "OSTRAK_RC_PATH", "OSTRAK_XBOARD"};
      for (const char* n : names) unsetenv(n);
      setenv("OSTRAK_LOG_PATH", directory_.c_str(), 1);
      for (auto& e : environment) {
        if (e.second == "<unset>")
          unsetenv(e.first.c_str());
        else
          setenv(e.first.c_str(), e.second.c_str(), 1);
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(OSTRAK_BINARY));
      for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(OSTRAK_BINARY, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_engine_ = in[1];
    from_engine_ = out[0];
  }

  void Send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(to_engine_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += n;
    }
  }
  // Writes text while reading what the engine prints, so that neither pipe
  // can fill up and stall both sides. False when the time runs out before
  // the engine has taken it all (it stopped reading) or its input closed.
  bool Feed(const std::string& text, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    size_t done = 0;
    while (done < text.size()) {
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                         end - std::chrono::steady_clock::now())
                         .count());
      if (left <= 0 || to_engine_ < 0) return false;
      pollfd requests[2] = {{to_engine_, POLLOUT, 0}, {from_engine_, POLLIN, 0}};
      const int count = from_engine_ >= 0 ? 2 : 1;
      if (poll(requests, count, left) < 0) return false;
      if (count == 2 && (requests[1].revents & (POLLIN | POLLHUP))) ReadSome(0);
      if (requests[0].revents & (POLLERR | POLLHUP)) return false;
      if (requests[0].revents & POLLOUT) {
        // A pipe that polls writable takes PIPE_BUF bytes without blocking.
        const size_t piece = std::min<size_t>(text.size() - done, PIPE_BUF);
        ssize_t n = write(to_engine_, text.data() + done, piece);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      }
    }
    return true;
  }
  void CloseInput() {
    if (to_engine_ >= 0) close(to_engine_);
    to_engine_ = -1;
  }
  void CloseOutput() {
    if (from_engine_ >= 0) close(from_engine_);
    from_engine_ = -1;
  }

  // Reads output until it holds text after position `from` (true), or until
  // the time is up or the output ends (false).
  bool ReadUntil(const std::string& text, double seconds = 20, size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (output_.find(text, from) == std::string::npos) {
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                         end - std::chrono::steady_clock::now())
                         .count());
      if (left <= 0 || !ReadSome(left)) return false;
    }
    return true;
  }
  // Reads everything up to the end of the output.
  void ReadToEnd(double seconds = 20) { ReadUntil(std::string(1, '\0'), seconds); }

  // Waits for the process to end; its exit code, or -1 when it was killed
  // (also after the time ran out) or ended by a signal.
  int Wait(double seconds = 20) {
    if (pid_ <= 0) return -1;  // not started, or waited for already
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    int status = 0;
    for (;;) {
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      if (from_engine_ >= 0)
        ReadSome(20);
      else
        usleep(20000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return output_; }
  bool OutputOpen() const { return from_engine_ >= 0; }
  bool Running() const { return pid_ > 0; }

  std::string ReadFile(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream file(Path(name), std::ios::binary);
    file << text;
  }

  // Waits up to the time for output and appends what one read returns; false
  // when nothing came or the engine closed its output.
  bool ReadSome(int milliseconds) {
    if (from_engine_ < 0) return false;
    pollfd request{from_engine_, POLLIN, 0};
    if (poll(&request, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(from_engine_, buffer, sizeof buffer);
    if (n <= 0) {
      CloseOutput();
      return false;
    }
    output_.append(buffer, n);
    return true;
  }

 private:
  std::string directory_;
  size_t address_space_limit_ = 0;
  pid_t pid_ = -1;
  int to_engine_ = -1, from_engine_ = -1;
  std::string output_;
};
