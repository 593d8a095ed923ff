// The shared area checked byte by byte at its fixed offsets, after another process
// has filled it through the library.
#include "StellanSupport.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

using namespace stellantest;

namespace {

// The offsets are plain numbers, not taken from the library's structs, so a changed struct cannot
// move the expectation along with it. The 30 slots of 1640 bytes follow the 128 of the header:
// slot 1 is at 1768, and the last one ends at 49328, where the values begin.
constexpr size_t SlotAt(int n) { return 128 + 1640 * static_cast<size_t>(n); }
constexpr size_t EntryAt(int i) { return 49328 + 148 * static_cast<size_t>(i); }

}  // namespace

TEST_F(StellanTest, AreaLayoutByteForByte) {
  // Both children stay alive until the checks are done, since a process that unloads the library
  // gives up its slots and its registration.
  Child server([](Child& self) {
    Library lib;
    self.Send(lib.SetSvr(4321, "Serwer testowy"));
    self.Receive();  // stay registered until the test has looked
  });
  ASSERT_EQ(server.Receive(), 0);

  Child client([](Child& self) {
    Library lib;
    lib.Connect(11, "pierwszy", "drugi", "trzeci");   // slot 0
    int32_t slot = lib.Connect(77, "jeden", nullptr, "trzy");  // slot 1
    lib.SetReplyTxt(slot, "odpowiedz");
    lib.PutMessage(slot, 1234, "komunikat");
    lib.PutFlashItem(slot, "blysk 1", "blysk 2", -5, 66);
    lib.Store(100, 7, "tekst", "tekst 2");
    lib.Store(-3, 8, nullptr, nullptr);
    self.Send(slot);
    self.Receive();
  });
  const uint32_t before = NowTick();
  ASSERT_EQ(client.Receive(), 1);

  int fd = open(AreaName().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  // The 49328 bytes before the values plus 10000 entries of 148.
  EXPECT_EQ(st.st_size, 1529328);

  AreaView area;
  const uint8_t signature[16] = {0x57, 0x0E, 0x1A, 0x95, 0x47, 0x59, 0x12, 0x40,
                                 0x91, 0x65, 0x34, 0x32, 0xF7, 0x49, 0x58, 0x00};
  EXPECT_EQ(0, memcmp(area.Bytes(), signature, 16));
  EXPECT_EQ(area.Int(16), server.Pid());
  EXPECT_EQ(area.Int(20), 3000);
  EXPECT_EQ(area.Int(24), 4321);
  EXPECT_EQ(area.Field(28, 100), "Serwer testowy");

  const size_t s = SlotAt(1);
  EXPECT_EQ(area.Int(SlotAt(0)), client.Pid());
  EXPECT_EQ(area.Int(SlotAt(0) + 4), 11);
  EXPECT_EQ(area.Field(SlotAt(0) + 264, 256), "drugi");
  EXPECT_EQ(area.Int(s + 0), client.Pid());
  EXPECT_EQ(area.Int(s + 4), 77);
  EXPECT_EQ(area.Field(s + 8, 256), "jeden");
  EXPECT_EQ(area.Field(s + 264, 256), "");
  EXPECT_EQ(area.Field(s + 520, 256), "trzy");
  EXPECT_EQ(area.Field(s + 776, 80), "odpowiedz");
  // The reply field ends at 856 and the code starts at 860; the four bytes between are not checked
  // here.
  EXPECT_EQ(area.Int(s + 860), 1234);
  EXPECT_EQ(area.Field(s + 864, 256), "komunikat");
  EXPECT_EQ(area.Field(s + 1120, 256), "blysk 1");
  EXPECT_EQ(area.Field(s + 1376, 256), "blysk 2");
  EXPECT_EQ(area.Int(s + 1632), -5);
  EXPECT_EQ(area.Int(s + 1636), 66);
  // A free slot is not all zeros: its process id is 0, but its client handle is -1.
  for (int n = 2; n < 30; ++n) {
    EXPECT_EQ(area.Int(SlotAt(n)), 0) << n;
    EXPECT_EQ(area.Int(SlotAt(n) + 4), -1) << n;
  }

  const size_t e = EntryAt(0);
  EXPECT_EQ(area.Int(e), 100);
  EXPECT_EQ(area.Bytes()[e + 4], 1);
  // Unsigned arithmetic keeps this window of 60000 ticks either side right even when the tick
  // wraps. The child may store before the test reads its own tick: 3 ticks earlier gives 59997,
  // which passes.
  EXPECT_LE(static_cast<uint32_t>(area.Int(e + 8)) - (before - 60000), 120000u);  // a recent tick
  EXPECT_EQ(area.Int(e + 12), 7);
  EXPECT_EQ(area.Field(e + 16, 80), "tekst");
  EXPECT_EQ(area.Field(e + 96, 40), "tekst 2");
  // The client passed only the value 7; Store supplies the three numbers after it, just as the
  // next test stores 1 and expects 2 here.
  EXPECT_EQ(area.Int(e + 136), 8);
  EXPECT_EQ(area.Int(e + 140), 9);
  EXPECT_EQ(area.Int(e + 144), 10);
  EXPECT_EQ(area.Int(EntryAt(1)), -3);
  EXPECT_EQ(area.Bytes()[EntryAt(1) + 4], 1);
  EXPECT_EQ(area.Field(EntryAt(1) + 16, 80), "");
  EXPECT_EQ(area.Bytes()[EntryAt(2) + 4], 0);
  EXPECT_EQ(area.Bytes()[EntryAt(9999) + 4], 0);

  client.Send(0);
  server.Send(0);
  EXPECT_EQ(client.Wait(), 0);
  EXPECT_EQ(server.Wait(), 0);
}

// A text is cut to its field less one byte, keeps its zero, and leaves the next field.
TEST_F(StellanTest, TextsAreCutToTheirFields) {
  Library lib;
  const std::string longText(300, 'x');
  int32_t slot = lib.Connect(1, "a", "b", "c");
  ASSERT_EQ(slot, 0);
  // The same handle gives the same slot again, and a null text leaves the one already there, hence
  // the "b" expected below.
  ASSERT_EQ(lib.Connect(1, longText.c_str(), nullptr, nullptr), slot);
  lib.SetReplyTxt(slot, longText.c_str());
  lib.PutMessage(slot, 1, longText.c_str());
  lib.PutFlashItem(slot, longText.c_str(), longText.c_str(), 1, 2);
  ASSERT_TRUE(lib.Store(5, 1, longText.c_str(), longText.c_str()));
  lib.SetSvr(-7, longText.c_str());

  AreaView area;
  struct Case {
    size_t offset, width;
  };
  const Case fields[] = {
      {28, 100},                    // server name
      {SlotAt(0) + 8, 256},         // text 1
      {SlotAt(0) + 776, 80},        // reply text
      {SlotAt(0) + 864, 256},       // message text
      {SlotAt(0) + 1120, 256},      // flash text 1
      {SlotAt(0) + 1376, 256},      // flash text 2
      {EntryAt(0) + 16, 80},        // value text
      {EntryAt(0) + 96, 40},        // second text
  };
  for (const Case& c : fields) {
    EXPECT_EQ(area.Field(c.offset, c.width), std::string(c.width - 1, 'x')) << c.offset;
    EXPECT_EQ(area.Bytes()[c.offset + c.width - 1], 0) << c.offset;
  }
  EXPECT_EQ(lib.Text(slot, 1), std::string(255, 'x'));
  EXPECT_EQ(lib.Text(slot, 2), "b");
  // Flash text 2 ends at 1376 + 256 = 1632 and the second value text at 96 + 40 = 136, so a text
  // running past either field would spoil the number checked here.
  EXPECT_EQ(area.Int(SlotAt(0) + 1632), 1);
  EXPECT_EQ(area.Int(EntryAt(0) + 136), 2);
}

// A new user compares the signature without its bytes 4 to 7; any other difference
// means a new area, which it sets up again, leaving only the server name as it was.
TEST_F(StellanTest, SignatureDecidesWhetherTheAreaIsNew) {
  // This child keeps the area and its slot 0 in use throughout, so a later count of 1 means that
  // the area was accepted and 0 that it was wiped.
  Child first([](Child& self) {
    Library lib;
    self.Send(lib.Connect(1, nullptr, nullptr, nullptr));
    self.Receive();
  });
  ASSERT_EQ(first.Receive(), 0);
  auto counting = [](Child& self) {
    Library lib;
    self.Send(lib.GetClientCnt());
    self.Receive();
  };
  {
    AreaView area;
    // Changed before the next child starts, because the signature is compared when a process
    // attaches.
    for (size_t i = 4; i < 8; ++i) area.Bytes()[i] ^= 0xFF;
  }
  Child second(counting);
  EXPECT_EQ(second.Receive(), 1) << "bytes 4 to 7 are not compared";

  {
    AreaView area;
    EXPECT_EQ(area.Bytes()[4], 0x47 ^ 0xFF) << "an accepted area keeps its bytes";
    area.Bytes()[15] ^= 0xFF;
    // Setting up must bring this number back to 3000 but leave the name written next, whose 6
    // bytes include its zero.
    area.SetInt(20, 5);
    std::memcpy(area.Bytes() + 28, "stary", 6);
  }
  Child third(counting);
  EXPECT_EQ(third.Receive(), 0) << "another signature: the area is set up anew";
  AreaView area;
  const uint8_t signature[16] = {0x57, 0x0E, 0x1A, 0x95, 0x47, 0x59, 0x12, 0x40,
                                 0x91, 0x65, 0x34, 0x32, 0xF7, 0x49, 0x58, 0x00};
  EXPECT_EQ(0, memcmp(area.Bytes(), signature, 16));
  EXPECT_EQ(area.Int(16), 0);
  EXPECT_EQ(area.Int(20), 3000);
  EXPECT_EQ(area.Int(24), -1);
  EXPECT_EQ(area.Field(28, 100), "stary");
  // The first child is still attached, yet its slot is cleared too: a new signature counts for
  // more than live users.
  EXPECT_EQ(area.Int(SlotAt(0)), 0);
  EXPECT_EQ(area.Int(SlotAt(0) + 4), -1);

  for (Child* c : {&first, &second, &third}) {
    c->Send(0);
    EXPECT_EQ(c->Wait(), 0);
  }
}
