// The exchange belongs to one user: another user on the same machine neither reads,
// forges nor blocks it. Run as root, the test acts as two unprivileged users.
#include "StellanSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace stellantest;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kAlice = 60001;
constexpr uid_t kBob = 60002;

class StellanUsersTest : public StellanTest {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    StellanTest::SetUp();
    char tmpl[] = "/tmp/corvanta-users-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Base = tmpl;
    chmod(Base.c_str(), 0755);
  }
  void TearDown() override {
    if (Base.empty()) return;
    StellanTest::TearDown();
    std::error_code ec;
    fs::remove_all(Base, ec);
    for (uid_t uid : {kAlice, kBob}) fs::remove_all(OldFallback(uid), ec);
  }

  // A runtime folder of the user's own, as a session gives it.
  std::string Runtime(uid_t uid) {
    std::string folder = Base + "/run-" + std::to_string(uid);
    fs::create_directories(folder);
    EXPECT_EQ(chown(folder.c_str(), uid, uid), 0);
    chmod(folder.c_str(), 0700);
    return folder;
  }
  // The user's home folder, the user's own as a system makes it.
  std::string Home(uid_t uid) {
    std::string folder = Base + "/home-" + std::to_string(uid);
    fs::create_directories(folder);
    EXPECT_EQ(chown(folder.c_str(), uid, uid), 0);
    chmod(folder.c_str(), 0755);
    return folder;
  }
  // The exchange's folder without a runtime folder: in the user's cache folder.
  std::string Fallback(uid_t uid) {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    return Home(uid) + "/.cache/" STELLAN_FALLBACK_NAME "-" + host;
  }
  // Where the exchange once was without a runtime folder: a name any user could take.
  static std::string OldFallback(uid_t uid) { return "/dev/shm/stellan-" + std::to_string(uid); }

  // In a forked child: becomes the user, with that runtime folder (none when empty: the
  // user's home folder then), and sends what goes to the standard error to Errors.
  void Become(uid_t uid, const std::string& runtime) {
    if (runtime.empty()) unsetenv(STELLAN_FOLDER_ENV);
    else setenv(STELLAN_FOLDER_ENV, runtime.c_str(), 1);
    setenv("HOME", Home(uid).c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    const std::string errors = Errors(uid);
    int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
      dup2(fd, 2);
      close(fd);
    }
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
      throw std::runtime_error("cannot become user " + std::to_string(uid));
  }
  std::string Errors(uid_t uid) const { return Base + "/errors-" + std::to_string(uid); }
  std::string ErrorsOf(uid_t uid) const {
    std::ifstream in(Errors(uid));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string Base;
};

// The object names of the exchange in the child's environment.
std::string PathIn(const std::string& runtime, const char* name) {
  return runtime + "/" + getenv(STELLAN_PREFIX_ENV) + name;
}

}  // namespace

// Each user has an exchange of its own, with a session's runtime folder and without:
// values, slots and the server of one are out of the other's sight and reach.
TEST_F(StellanUsersTest, AnotherUserNeitherReadsNorForgesNorReachesTheServer) {
  for (bool withRuntime : {true, false}) {
    SCOPED_TRACE(withRuntime ? "runtime folder" : "no runtime folder");
    const std::string aliceRun = withRuntime ? Runtime(kAlice) : "";
    const std::string bobRun = withRuntime ? Runtime(kBob) : "";
    const std::string aliceFolder = withRuntime ? aliceRun : Fallback(kAlice);
    Child alice([&](Child& self) {
      Become(kAlice, aliceRun);
      Library lib;
      Server server(77);
      self.Send(lib.SetSvr(77, "serwer Alicji"));
      self.Send(lib.Store(5, 11, "tajne"));
      self.Receive();
      Library::Taken t = lib.Take(5);
      self.Send(t.Found);
      self.SendText(t.Text);
      self.Send(server.Quiet(300));  // nobody else got a word to it
      self.Receive();
    });
    ASSERT_EQ(alice.Receive(), 0);
    ASSERT_EQ(alice.Receive(), 1);

    Child bob([&](Child& self) {
      Become(kBob, bobRun);
      // Alice's files: neither readable nor writable.
      self.Send(open(PathIn(aliceFolder, STELLAN_AREA_NAME).c_str(), O_RDONLY) < 0 ? errno : 0);
      self.Send(open(PathIn(aliceFolder, STELLAN_SEMAPHORE_NAME).c_str(), O_RDWR) < 0 ? errno : 0);
      // Her server: no notification reaches it.
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const std::string endpoint = PathIn(aliceFolder, STELLAN_SERVER_NAME) + "77";
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", endpoint.c_str());
      int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      int32_t frame[4] = {WM_XCHG_COMM, 0, 1, 0};
      self.Send(sendto(s, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ? errno : 0);
      close(s);
      // His own exchange knows nothing of hers; what he stores stays his.
      Library lib;
      self.Send(lib.GetSvrHandle());
      self.Send(lib.Take(5).Found);
      self.Send(lib.Store(5, 99, "forged-by-60002"));
      self.Send(lib.SetSvr(77, "serwer Boba"));
    });
    EXPECT_EQ(bob.Receive(), EACCES);
    EXPECT_EQ(bob.Receive(), EACCES);
    EXPECT_EQ(bob.Receive(), EACCES);
    EXPECT_EQ(bob.Receive(), -1);
    EXPECT_EQ(bob.Receive(), 0);
    EXPECT_EQ(bob.Receive(), 1);
    EXPECT_EQ(bob.Receive(), STELLAN_OK);  // the same id: his own server, blocking nobody
    EXPECT_EQ(bob.Wait(), 0);

    alice.Send(1);
    EXPECT_EQ(alice.Receive(), 1);
    EXPECT_EQ(alice.ReceiveText(), "tajne");
    EXPECT_EQ(alice.Receive(), 1);
    alice.Send(1);
    EXPECT_EQ(alice.Wait(), 0);
    EXPECT_EQ(ErrorsOf(kAlice), "");
    EXPECT_EQ(ErrorsOf(kBob), "");
  }
}

// What another user made first, where the exchange would be, is not used: the library
// fails and says why, instead of sharing the object. A name another user could take
// first is never where the exchange is.
TEST_F(StellanUsersTest, AnObjectAnotherUserMadeFirstIsRefusedWithAMessage) {
  struct Case {
    const char* What;
    std::function<std::string()> Plant;  // Alice's runtime folder ("": none)
    const char* Said;                    // "": the exchange works
  };
  const Case cases[] = {
      {"the area in the user's folder, open to all",
       [&] {
         // Only root can put a file into her folder; it stands for any object not hers.
         const std::string run = Runtime(kAlice);
         const std::string area = PathIn(run, STELLAN_AREA_NAME);
         int fd = open(area.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
         EXPECT_GE(fd, 0);
         fchmod(fd, 0666);
         EXPECT_EQ(fchown(fd, kBob, kBob), 0);
         close(fd);
         return run;
       },
       "was made by user 60002 with mode 0666"},
      {"a runtime folder every user may write",
       [&] {
         const std::string shared = Base + "/shared";
         fs::create_directories(shared);
         chmod(shared.c_str(), 01777);
         return shared;
       },
       "belongs to user 0 with mode 1777, not to this user alone"},
      {"a runtime folder of another user", [&] { return Runtime(kBob); },
       "belongs to user 60002 with mode 0700, not to this user alone"},
      {"the old shared name taken by another user, without a runtime folder",
       [&] {
         Child bob([&](Child& self) {
           Become(kBob, "");
           umask(0);
           self.Send(mkdir(OldFallback(kAlice).c_str(), 0777));
         });
         EXPECT_EQ(bob.Receive(), 0);
         EXPECT_EQ(bob.Wait(), 0);
         return std::string();
       },
       ""},
      {"the folder in a cache folder open to others, made first by another user",
       [&] {
         const std::string cache = Home(kAlice) + "/.cache";
         fs::create_directories(cache);
         EXPECT_EQ(chown(cache.c_str(), kAlice, kAlice), 0);
         chmod(cache.c_str(), 0777);
         const std::string hers = Fallback(kAlice);
         Child bob([&](Child& self) {
           Become(kBob, "");
           self.Send(mkdir(hers.c_str(), 0700));
         });
         EXPECT_EQ(bob.Receive(), 0);
         EXPECT_EQ(bob.Wait(), 0);
         return std::string();
       },
       "/.cache belongs to user 60001 with mode 0777, not to this user alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::error_code ec;
    fs::remove_all(Base, ec);
    fs::remove_all(OldFallback(kAlice), ec);
    fs::create_directories(Base);
    chmod(Base.c_str(), 0755);
    const std::string aliceRun = c.Plant();
    Child alice([&](Child& self) {
      Become(kAlice, aliceRun);
      Library lib;
      self.Send(lib.Store(1, 1, "x"));
      self.Send(lib.Connect(1, nullptr, nullptr, nullptr));
    });
    if (*c.Said == '\0') {
      EXPECT_EQ(alice.Receive(), 1);
      EXPECT_GE(alice.Receive(), 0);
      EXPECT_EQ(alice.Wait(), 0);
      EXPECT_EQ(ErrorsOf(kAlice), "");
      continue;
    }
    EXPECT_EQ(alice.Receive(), 0);
    EXPECT_EQ(alice.Receive(), STELLAN_TIME_OUT);
    EXPECT_EQ(alice.Wait(), 0);
    const std::string told = ErrorsOf(kAlice);
    EXPECT_NE(told.find("Stellan: the exchange cannot be used: "), std::string::npos) << told;
    EXPECT_NE(told.find(c.Said), std::string::npos) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;  // said once
  }
}
