// Error texts, invalid slots and callers' buffers.
#include "StellanSupport.h"

#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace stellantest;

// The result tells whether the code is known, but an unknown code still yields a text, its number
// printed unsigned: -6 becomes 4294967290. The length counts characters before the zero, so 6 cuts
// the text of -2 to "Client" and 0 leaves just the zero.
TEST_F(StellanTest, ErrorTexts) {
  Library lib;
  struct Case {
    int32_t code;
    int32_t maxLen;
    const char* text;
    bool known;
  };
  const Case cases[] = {
      {0, 99, "Ok", true},
      {-1, 99, "Time Out during access to the serwer cfg", true},
      {-2, 99, "Client cound exceed.", true},
      {-3, 99, "Serwer already defined", true},
      {-4, 99, "Client already defined", true},
      {-5, 99, "Bad Client Id", true},
      {-2, 6, "Client", true},
      {-2, 0, "", true},
      {7, 99, "[Error: 7]", false},
      {1, 99, "[Error: 1]", false},
      {-6, 99, "[Error: 4294967290]", false},
      {INT_MIN, 99, "[Error: 2147483648]", false},
      {7, 4, "[Err", false},
  };
  for (const Case& c : cases) {
    char text[100];
    memset(text, '#', sizeof(text));
    EXPECT_EQ(lib.GetErrorStr(c.code, text, c.maxLen), c.known) << c.code;
    EXPECT_STREQ(text, c.text) << c.code;
    EXPECT_EQ(text[strlen(c.text) + 1], '#') << "nothing written past the zero";
  }
  char text[4] = "###";
  EXPECT_TRUE(lib.GetErrorStr(-1, nullptr, 10));
  EXPECT_TRUE(lib.GetErrorStr(-1, text, -1));
  EXPECT_STREQ(text, "###");
}

TEST_F(StellanTest, InvalidSlotsChangeNothing) {
  Library lib;
  ASSERT_EQ(lib.Connect(1, "a", "b", "c"), 0);
  std::vector<uint8_t> before;
  {
    AreaView area;
    before.assign(area.Bytes(), area.Bytes() + STELLAN_AREA_SIZE);
  }
  // Slots run from 0 to 29. If 30 were let through, its offset would be 128 + 1640 * 30 = 49328,
  // the first entry of the values' table, and -1 would fall before the area.
  for (int32_t slot : {-1, 30, 31, INT_MIN, INT_MAX}) {
    char text[100] = "###";
    int32_t code = 99, value1 = 99, value2 = 99, pid = 99, handle = 99;
    EXPECT_FALSE(lib.LogicEQ(slot, text, 99));
    // No server is registered either, yet the text speaks of the ClientID, so the slot is checked
    // before the server. The literal is split because a hex escape takes in every hex digit after
    // it, here the a and the c.
    EXPECT_STREQ(text, "Niew\xB3" "a\x9C" "ciwa warto\x9C\xE6 ClientID");
    EXPECT_EQ(lib.GetCliInfo(slot, &pid, &handle, text, 99, text, 99, text, 99), STELLAN_BAD_CLIENT_ID);
    EXPECT_EQ(pid, 99);
    EXPECT_EQ(lib.GetClientHandle(slot), -1);
    // Zero means that nothing was done; for a slot of one's own without a server these calls give
    // STELLAN_TIME_OUT.
    EXPECT_EQ(lib.DisConnect(slot), 0);
    EXPECT_EQ(lib.CommStart(slot), 0);
    EXPECT_EQ(lib.CommStop(slot), 0);
    lib.GetMessage(slot, &code, text, 99);
    lib.GetFlashItem(slot, text, 99, text, 99, &value1, &value2);
    EXPECT_EQ(code, 99);
    EXPECT_EQ(value1, 99);
    lib.PutMessage(slot, 5, "x");
    lib.PutFlashItem(slot, "x", "y", 1, 2);
    lib.SetReplyTxt(slot, "x");
  }
  AreaView area;
  EXPECT_EQ(0, memcmp(before.data(), area.Bytes(), STELLAN_AREA_SIZE));
}

// Null buffers and negative lengths write nothing; a length is the count of characters
// before the zero.
TEST_F(StellanTest, CallersBuffersAreChecked) {
  Library lib;
  ASSERT_EQ(lib.Connect(1, "abcdef", "ghijkl", "mnopqr"), 0);
  ASSERT_EQ(lib.SetSvr(4, "serwer"), 0);
  lib.PutMessage(0, 3, "wiadomosc");
  lib.SetReplyTxt(0, "odp");

  char text[16];
  memset(text, '#', sizeof(text));
  lib.GetSvrName(text, 3);
  EXPECT_STREQ(text, "ser");
  EXPECT_EQ(text[4], '#');
  lib.GetSvrName(nullptr, 10);
  memset(text, '#', sizeof(text));
  lib.GetSvrName(text, -1);
  EXPECT_EQ(text[0], '#');

  int32_t code = 0;
  lib.GetMessage(0, nullptr, nullptr, 10);
  // Code and text are handled apart: a refused buffer does not keep the code from being given.
  lib.GetMessage(0, &code, text, -5);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(text[0], '#');
  lib.GetMessage(0, &code, text, 4);
  EXPECT_STREQ(text, "wiad");

  char t1[8], t2[8], t3[8];
  memset(t1, '#', 8);
  memset(t2, '#', 8);
  memset(t3, '#', 8);
  EXPECT_EQ(lib.GetCliInfo(0, nullptr, nullptr, t1, 2, nullptr, 5, t3, -1), 0);
  EXPECT_STREQ(t1, "ab");
  EXPECT_EQ(t3[0], '#');

  // LogicEQ with no buffer still asks the server (here: nobody answers at endpoint 4).
  EXPECT_FALSE(lib.LogicEQ(0, nullptr, 10));
  memset(text, '#', sizeof(text));
  EXPECT_FALSE(lib.LogicEQ(0, text, -1));
  EXPECT_EQ(text[0], '#');

  EXPECT_FALSE(lib.GetNetValue(1, nullptr));
  EXPECT_FALSE(lib.SetNetValue(1, nullptr));
  lib.GetNetTabInfo(nullptr);
  TNetTabInfo info{123, 0, 0};
  lib.GetNetTabInfo(&info);
  // Reserved keeps the caller's value, and the count of 0 below shows that the refused store added
  // no entry.
  EXPECT_EQ(info.Reserved, 123);
  EXPECT_EQ(info.Capacity, STELLAN_VALUE_COUNT);
  EXPECT_EQ(info.Count, 0);

  // A value whose reader gives no buffers is still taken.
  ASSERT_TRUE(lib.Store(1, 5, "t", "u"));
  // Zeroed, so both text pointers are null, whatever the lengths say; taking the value still
  // removes its entry.
  TNetValue v{};
  v.TextLen = 80;
  v.Text2Len = -3;
  EXPECT_TRUE(lib.GetNetValue(1, &v));
  EXPECT_EQ(v.Value, 5);
  EXPECT_EQ(lib.Count(), 0);
}

// The 20 exports are the library's whole interface: nothing of its inside is visible.
TEST_F(StellanTest, OnlyTheExportsAreVisible) {
  Library lib;
  // RTLD_NOLOAD gives a handle only if the library is already in memory, so lib must exist first.
  // The handle still adds a reference, which dlclose drops.
  void* handle = dlopen(CORVANTA_BIN_DIR "/Stellan.so", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  // Finding one export shows that the lookup works. The mangled names below must follow any change
  // to those functions, as dlsym also gives null for a name that does not exist.
  EXPECT_NE(dlsym(handle, "GetErrorStr"), nullptr);
  EXPECT_EQ(dlsym(handle, "_ZN8corvanta8Exchange10DisConnectEi"), nullptr);
  EXPECT_EQ(dlsym(handle, "_ZN8corvanta10SharedArea7AcquireEv"), nullptr);
  EXPECT_EQ(dlsym(handle, "_ZN8corvanta9TickCountEv"), nullptr);
  dlclose(handle);
}
