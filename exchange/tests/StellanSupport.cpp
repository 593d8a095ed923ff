/*
 * Gives the tests their tools: the shared library's exports as callable members, forked processes,
 * a server endpoint, and raw access to the shared area's bytes. SetUp puts a fresh name prefix
 * into the environment, and the path helpers read it back there, so forked children inherit the
 * same set of names. A Child and its test talk over two pipes, so each Send needs a matching
 * Receive, in the same order, on the other side. Most setup failures throw, which ends a child
 * with status 90.
 */
#include "StellanSupport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace stellantest {

namespace {

// T is deduced from the member being filled, so the cast follows the header's declaration of that
// export.
template <typename T>
void Resolve(void* handle, T& fn, const char* name) {
  fn = reinterpret_cast<T>(dlsym(handle, name));
  if (!fn) throw std::runtime_error(std::string("missing export ") + name);
}

// A pipe may accept only part of the data, so the loop moves on by what was written and repeats a
// call that a signal interrupted.
void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("pipe write failed");
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// The timeout covers each wait, not the whole transfer: data arriving in pieces, or a signal
// during poll, starts it again.
void ReadAll(int fd, void* data, size_t size, int timeoutMs) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = poll(&pfd, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw std::runtime_error("nothing came through the pipe in time");
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means that every write end is closed, so no more data can come.
    if (n <= 0) throw std::runtime_error("the other process closed the pipe");
    p += n;
    size -= static_cast<size_t>(n);
  }
}

std::string Prefix() {
  const char* prefix = getenv(STELLAN_PREFIX_ENV);
  return prefix ? prefix : "";
}

}  // namespace

Library::Library() {
  // RTLD_NOW makes unresolved functions fail here rather than at a first call; RTLD_LOCAL keeps
  // the exports out of later libraries' symbol lookup.
  Handle_ = dlopen(CORVANTA_BIN_DIR "/Stellan.so", RTLD_NOW | RTLD_LOCAL);
  if (!Handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  Resolve(Handle_, Connect, "Connect");
  Resolve(Handle_, DisConnect, "DisConnect");
  Resolve(Handle_, LogicEQ, "LogicEQ");
  Resolve(Handle_, CommStart, "CommStart");
  Resolve(Handle_, CommStop, "CommStop");
  Resolve(Handle_, GetNetValue, "GetNetValue");
  Resolve(Handle_, GetMessage, "GetMessage");
  Resolve(Handle_, GetFlashItem, "GetFlashItem");
  Resolve(Handle_, SetSvr, "SetSvr");
  Resolve(Handle_, GetSvrHandle, "GetSvrHandle");
  Resolve(Handle_, GetSvrName, "GetSvrName");
  Resolve(Handle_, GetClientCnt, "GetClientCnt");
  Resolve(Handle_, GetClientHandle, "GetClientHandle");
  Resolve(Handle_, GetCliInfo, "GetCliInfo");
  Resolve(Handle_, SetReplyTxt, "SetReplyTxt");
  Resolve(Handle_, SetNetValue, "SetNetValue");
  Resolve(Handle_, GetNetTabInfo, "GetNetTabInfo");
  Resolve(Handle_, PutMessage, "PutMessage");
  Resolve(Handle_, PutFlashItem, "PutFlashItem");
  Resolve(Handle_, GetErrorStr, "GetErrorStr");
}

Library::~Library() {
  if (Handle_) dlclose(Handle_);
}

// which counts from 1 to 3. The buffers are zeroed and one byte longer than the 299 passed on.
std::string Library::Text(int32_t slot, int which) {
  char texts[3][300] = {};
  int32_t pid = 0, handle = 0;
  if (GetCliInfo(slot, &pid, &handle, texts[0], 299, texts[1], 299, texts[2], 299) != 0)
    return "<no slot>";
  return texts[which - 1];
}

// The three integers follow from value, so 11 is stored with 12, 13 and 14 and a reader can check
// each field.
bool Library::Store(int32_t key, int32_t value, const char* text, const char* text2) {
  TNetValue v{};
  v.Value = value;
  v.Text = const_cast<char*>(text);
  v.Text2 = const_cast<char*>(text2);
  v.Int1 = value + 1;
  v.Int2 = value + 2;
  v.Int3 = value + 3;
  return SetNetValue(key, &v);
}

// Both lengths must stay below 128: they exclude the terminator, which the zeroed buffers supply.
Library::Taken Library::Take(int32_t key, int32_t textLen, int32_t text2Len) {
  char text[128] = {};
  char text2[128] = {};
  TNetValue v{};
  v.Text = text;
  v.TextLen = textLen;
  v.Text2 = text2;
  v.Text2Len = text2Len;
  Taken t;
  t.Found = GetNetValue(key, &v);
  t.Value = v.Value;
  t.Text = text;
  t.Text2 = text2;
  t.Int1 = v.Int1;
  t.Int2 = v.Int2;
  t.Int3 = v.Int3;
  return t;
}

int32_t Library::Count() {
  TNetTabInfo info{};
  GetNetTabInfo(&info);
  return info.Count;
}

Child::Child(std::function<void(Child&)> body) {
  int toChild[2], toParent[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(toParent, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  Pid_ = fork();
  if (Pid_ < 0) throw std::runtime_error("fork failed");
  if (Pid_ == 0) {
    // Each side closes the ends it doesn't use; a child holding its own write end open would never
    // see the test's end close.
    close(toChild[1]);
    close(toParent[0]);
    In_ = toChild[0];
    Out_ = toParent[1];
    int status = 0;
    try {
      body(*this);
    } catch (const std::exception& e) {
      fprintf(stderr, "child %d: %s\n", getpid(), e.what());
      status = 90;
    }
    // _exit keeps the child from returning into the test runner copied by fork, and skips its exit
    // handlers. The body's locals, such as a Library, are already destroyed by now.
    _exit(status);
  }
  close(toChild[0]);
  close(toParent[1]);
  In_ = toParent[0];
  Out_ = toChild[1];
}

// A child nobody waited for is killed and reaped here, so none outlives its test.
Child::~Child() {
  if (!Waited_) Kill();
  close(In_);
  close(Out_);
}

void Child::Send(int32_t value) { WriteAll(Out_, &value, sizeof(value)); }

int32_t Child::Receive(int timeoutMs) {
  int32_t value = 0;
  ReadAll(In_, &value, sizeof(value), timeoutMs);
  return value;
}

// The length goes first as a 32-bit number, which ReceiveText needs to size its buffer; an empty
// text sends only that 0.
void Child::SendText(const std::string& text) {
  Send(static_cast<int32_t>(text.size()));
  WriteAll(Out_, text.data(), text.size());
}

std::string Child::ReceiveText() {
  std::string text(static_cast<size_t>(Receive()), '\0');
  ReadAll(In_, text.data(), text.size(), 20000);
  return text;
}

// Only the first call reaps the process; later ones return -1. A child ended by SIGKILL gives 128
// + 9 = 137.
int Child::Wait() {
  if (Waited_) return -1;
  int status = 0;
  while (waitpid(Pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Waited_ = true;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void Child::Kill() {
  if (Waited_) return;
  kill(Pid_, SIGKILL);
  Wait();
}

Server::Server(int32_t id) : Id_(id), Fd_(StellanServerOpen(id)) {
  if (Fd_ < 0) throw std::runtime_error(std::string("server endpoint: ") + strerror(errno));
}

Server::~Server() { StellanServerClose(Fd_, Id_); }

StellanNotification Server::Next(int timeoutMs) {
  StellanNotification n{};
  // A timeout and a failed receive look the same to the caller: Msg 0.
  if (StellanServerReceive(Fd_, &n, timeoutMs) != 1) n.Msg = 0;
  return n;
}

void Server::Answer(const StellanNotification& n, int32_t answer) {
  EXPECT_EQ(StellanServerAnswer(Fd_, &n, answer), 0);
}

// A notification that arrives during the wait is consumed, so a later Next won't return it.
bool Server::Quiet(int ms) { return Next(ms).Msg == 0; }

AreaView::AreaView() {
  int fd = open(AreaName().c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("the shared area does not exist");
  void* view = mmap(nullptr, STELLAN_AREA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (view == MAP_FAILED) throw std::runtime_error("cannot map the shared area");
  Bytes_ = static_cast<uint8_t*>(view);
}

AreaView::~AreaView() { munmap(Bytes_, STELLAN_AREA_SIZE); }

int32_t AreaView::Int(size_t offset) const {
  int32_t value;
  // memcpy allows offsets that aren't aligned for an int32_t.
  std::memcpy(&value, Bytes_ + offset, 4);
  return value;
}

void AreaView::SetInt(size_t offset, int32_t value) { std::memcpy(Bytes_ + offset, &value, 4); }

std::string AreaView::Field(size_t offset, size_t width) const {
  const char* p = reinterpret_cast<const char*>(Bytes_ + offset);
  // strnlen stops at width, so a completely filled field without a zero byte doesn't run into the
  // next one.
  return std::string(p, strnlen(p, width));
}

bool AreaExists() {
  return access(AreaName().c_str(), F_OK) == 0;
}

namespace {
std::string PathOf(const char* name) {
  char path[4096];
  if (StellanPath(Prefix().c_str(), name, 0, 0, path, sizeof path) == 0)
    throw std::runtime_error(std::string("no folder for the exchange: ") + strerror(errno));
  return path;
}
}  // namespace

std::string AreaName() { return PathOf(STELLAN_AREA_NAME); }
std::string SemaphoreName() { return PathOf(STELLAN_SEMAPHORE_NAME); }

sem_t* MapSemaphore() {
  int fd = open(SemaphoreName().c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return SEM_FAILED;
  void* view = mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return view == MAP_FAILED ? SEM_FAILED : static_cast<sem_t*>(view);
}

uint32_t NowTick() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Milliseconds cut to 32 bits, so the tick wraps after about 49.7 days; 5 s and 250000000 ns
  // give 5250.
  return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000u +
                               static_cast<uint64_t>(t.tv_nsec) / 1000000u);
}

void StellanTest::SetUp() {
  static int counter = 0;
  // The process id separates parallel runs, the counter the tests within one. The closing
  // underscore keeps test 1's prefix from also matching the files of test 10 in TearDown.
  std::string prefix = "cvxtest" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_";
  setenv(STELLAN_PREFIX_ENV, prefix.c_str(), 1);
}

void StellanTest::TearDown() {
  // Every file of this test's prefix in the user's folder: area, semaphore, endpoints.
  const std::string area = AreaName();
  const std::string folder = area.substr(0, area.rfind('/'));
  std::error_code ec;
  // With ec, a folder that can't be listed gives an empty loop instead of an exception. rfind from
  // position 0 tests only the start of the name.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind(Prefix(), 0) == 0) std::filesystem::remove(entry.path(), ec);
}

}  // namespace stellantest
