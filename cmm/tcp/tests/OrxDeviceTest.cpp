// Pieces of the module below its exports.
#include <gtest/gtest.h>

#include <string>

#include "DevList.h"
#include "OrxDevice.h"
#include "OrxTexts.h"

using namespace corvanta;

TEST(OrxDevice, RequestNumbersSkipZeroAfterTheLast) {
  TDevice d(1024, "127.0.0.1", 1);
  EXPECT_EQ(d.NextRequestNr(), 1);
  for (int i = 2; i < 65535; ++i) d.NextRequestNr();
  EXPECT_EQ(d.NextRequestNr(), 65535);
  EXPECT_EQ(d.NextRequestNr(), 1);
}

TEST(OrxDevice, RequestsCutTheirTextsToTheLimits) {
  OrxRequest rq = OrxRequest::File(orx::fsOpenFile, 7, 0x01020304);
  rq.AddByte('R');
  rq.AddByte(0);
  rq.AddText(std::string(300, 'N'), orx::kMaxName);
  EXPECT_EQ(rq.ExtraLen, 6 + 2 + 160 + 1);
  EXPECT_EQ(rq.Extra[0], 0);
  EXPECT_EQ(rq.Extra[1], 7);
  EXPECT_EQ(rq.Extra[2], 1);
  EXPECT_EQ(rq.Extra[5], 4);
  EXPECT_EQ(rq.Extra[rq.ExtraLen - 1], 0);
  OrxRequest shell = OrxRequest::File(orx::fsShell, 1, 1);
  shell.AddText(std::string(500, 'C'), orx::kMaxCommand);
  EXPECT_EQ(shell.ExtraLen, 6 + 236 + 1);
}

TEST(OrxDevList, ConnectionStringsGiveHostAndPort) {
  struct Case { const char* conn; const char* host; uint16_t port; } cases[] = {
      {"OTCP;192.168.1.20;8040", "192.168.1.20", 8040},
      {"OTCP;192.168.1.20", "192.168.1.20", 8040},   // no port item: the default
      {"OTCP;192.168.1.20;", "192.168.1.20", 8040},  // an empty one too
      {"OTCP;;", "", 8040},
      {"OTCP;10.0.0.1;70000", "10.0.0.1", 70000 & 0xFFFF},  // only the low 16 bits connect
  };
  TDevList list;
  for (const Case& c : cases) {
    int32_t id = list.Add(c.conn);
    int channel = -1;
    std::shared_ptr<TDevice> d = list.Find(id + 9, channel);
    ASSERT_TRUE(d) << c.conn;
    EXPECT_EQ(channel, 9);
    EXPECT_EQ(d->Sock().Address(), c.host) << c.conn;
    EXPECT_EQ(d->Sock().Port(), c.port) << c.conn;
    EXPECT_NE(list.Find(id + 10, channel), d) << c.conn;  // the next device's base id, or none
  }
}

TEST(OrxFrame, FramesAreLengthChannelHeaderExtraPayload) {
  uint8_t header[16] = {0x52, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  std::vector<uint8_t> frame = orx::BuildFrame(orx::ChannelWord(0), header, {}, {});
  EXPECT_EQ(frame, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x12, 0x13, 0x00, 0x52, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}));
  uint8_t extra[2] = {9, 8}, payload[3] = {1, 2, 3};
  frame = orx::BuildFrame(orx::ChannelWord(1), header, extra, payload);
  EXPECT_EQ(orx::GetBE32(frame.data()), 2u + 16 + 2 + 3);
  EXPECT_EQ(frame[4], 0x11);
  EXPECT_EQ(std::vector<uint8_t>(frame.end() - 5, frame.end()), (std::vector<uint8_t>{9, 8, 1, 2, 3}));
}

TEST(OrxTexts, EveryTextHasItsKey) {
  TGlobDictionary dict;
  InitOrxTexts(dict);
  TLang lang(dict, "TcpOrxUnit");
  EXPECT_EQ(lang.Text("TXT001"), "Ok");
  EXPECT_EQ(lang.Text("TXT004"), "");
  EXPECT_EQ(TLang(dict, "Other").Text("TXT001"), "");
  EXPECT_EQ(OrxGenericText(lang, 5), "Błąd nr  5");
  EXPECT_FALSE(OrxCodeText(lang, 23).has_value());
}
