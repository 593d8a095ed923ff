// The standard Modbus functions: against libmodbus as an independent device on a
// pseudo-terminal, and against the simulator for the exact requests and block splits.
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "KelvaneFixture.h"
#include "CmmTrace.h"
#include "MbusFrame.h"

using namespace corvanta::sim;

namespace {

// A libmodbus RTU server (device 1) on the master side of a pseudo-terminal.
class LibModbusServer {
public:
  // The server holds both ends of the terminal pair. Raw mode passes the binary frames unchanged,
  // with no echo or newline translation, and keeping the slave end open saves the master from a
  // hang-up when the module closes its own descriptor.
  LibModbusServer() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&FMaster, &FSlave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
    SlavePath = name;
    if (pipe(FWake) != 0) throw std::runtime_error("pipe");
    // This context is not connected: the device name and line settings are only stored, and
    // modbus_set_socket below gives it the master descriptor to work on.
    FCtx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    modbus_set_slave(FCtx, 1);
    modbus_set_socket(FCtx, FMaster);
    // The sizes are coils, discrete inputs, holding registers and input registers, in that order;
    // the refusal checks further down depend on these limits.
    Map = modbus_mapping_new(3000, 3000, 1000, 1000);
    // Started last, because Loop uses the context, the table and the wake pipe.
    FThread = std::thread([this] { Loop(); });
  }
  // The byte in the pipe ends the endless poll in Loop. The join must come before the frees, since
  // the thread may still be answering from Map, and modbus_free does not close the descriptors, so
  // they are closed here.
  ~LibModbusServer() {
    char c = 1;
    (void)!write(FWake[1], &c, 1);
    FThread.join();
    modbus_mapping_free(Map);
    modbus_free(FCtx);
    for (int fd : {FMaster, FSlave, FWake[0], FWake[1]}) close(fd);
  }
  std::string SlavePath;
  modbus_mapping_t* Map = nullptr;

private:
  // Runs on FThread and sleeps without a timeout until a request or the wake byte comes. The wake
  // pipe is checked first, so shutdown wins over a request that is waiting.
  void Loop() {
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
      pollfd p[2] = {{FMaster, POLLIN, 0}, {FWake[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0 || p[1].revents) return;
      int rc = modbus_receive(FCtx, query);
      // A result of 0 is a request for another device and -1 a bad frame; both are dropped without
      // an answer, as on a real line.
      if (rc > 0) modbus_reply(FCtx, query, rc, Map);
    }
  }
  int FMaster = -1, FSlave = -1, FWake[2] = {-1, -1};
  modbus_t* FCtx = nullptr;
  std::thread FThread;
};

}  // namespace

TEST_F(KelvaneTest, StandardFunctionsAgainstAnIndependentServer) {
  ASSERT_TRUE(M.Loaded());
  LibModbusServer server;
  // Table index i is the zero-based protocol address, while the register calls count from 1:
  // reading input registers from 11 begins at index 10, hence 50010.
  for (int i = 0; i < 1000; ++i) {
    server.Map->tab_registers[i] = static_cast<uint16_t>(1000 + i);
    server.Map->tab_input_registers[i] = static_cast<uint16_t>(50000 + i);
  }
  // Periods of 3 and 5 do not divide 8, so a result shifted by a bit or a whole byte does not
  // match.
  for (int i = 0; i < 3000; ++i) {
    server.Map->tab_bits[i] = (i % 3 == 0) ? 1 : 0;
    server.Map->tab_input_bits[i] = (i % 5 == 1) ? 1 : 0;
  }
  Config.MapPort(kPort, server.SlavePath);
  Id = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1").c_str());
  ASSERT_EQ(M.OpenDev(Id), 0);

  std::vector<uint16_t> regs(250);
  ASSERT_EQ(M.RdReg(Id, regs.data(), 1, 250), 0);  // three requests
  for (int i = 0; i < 250; ++i) ASSERT_EQ(regs[i], 1000 + i) << i;
  ASSERT_EQ(M.RdAnalogInp(Id, regs.data(), 11, 130), 0);
  for (int i = 0; i < 130; ++i) ASSERT_EQ(regs[i], 50010 + i) << i;

  // Filled with 9, which is neither 0 nor 1, so an element the first read leaves unwritten fails
  // the comparison.
  std::vector<uint8_t> bits(2000, 9);
  ASSERT_EQ(M.RdOutTable(Id, bits.data(), 0, 10), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bits[i], i % 3 == 0 ? 1 : 0) << i;
  // Bit tables are read from a zero-based offset, one byte per bit. 2000 is the most a standard
  // request may ask for.
  ASSERT_EQ(M.RdOutTable(Id, bits.data(), 7, 2000), 0);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(bits[i], (i + 7) % 3 == 0 ? 1 : 0) << i;
  ASSERT_EQ(M.RdInpTable(Id, bits.data(), 3, 77), 0);
  for (int i = 0; i < 77; ++i) ASSERT_EQ(bits[i], (i + 3) % 5 == 1 ? 1 : 0) << i;

  // Outputs are numbered from 1 when written, so output 2 is tab_bits[1], and the nonzero value 7
  // switches it on.
  ASSERT_EQ(M.WrOutput(Id, 2, 7), 0);
  EXPECT_EQ(server.Map->tab_bits[1], 1);
  ASSERT_EQ(M.WrOutput(Id, 1, 0), 0);
  EXPECT_EQ(server.Map->tab_bits[0], 0);
  ASSERT_EQ(M.WrReg(Id, 5, 0xBEEF), 0);
  EXPECT_EQ(server.Map->tab_registers[4], 0xBEEF);
  std::vector<uint16_t> out(224);
  for (int i = 0; i < 224; ++i) out[i] = static_cast<uint16_t>(7 * i + 3);
  ASSERT_EQ(M.WrMultiReg(Id, out.data(), 101, 224), 0);
  for (int i = 0; i < 224; ++i) ASSERT_EQ(server.Map->tab_registers[100 + i], 7 * i + 3) << i;
  ASSERT_EQ(M.RdReg(Id, regs.data(), 101, 224), 0);
  EXPECT_EQ(std::vector<uint16_t>(regs.begin(), regs.begin() + 224), out);

  // The server's refusals arrive as Modbus exception codes (32 + code).
  struct { const char* what; int result; } refusals[] = {
      {"registers beyond the table", M.RdReg(Id, regs.data(), 990, 20)},
      {"coils beyond the table", M.RdOutTable(Id, bits.data(), 2990, 20)},
      {"more coils than one request may ask", M.RdOutTable(Id, bits.data(), 0, 2001)},
      {"write beyond the table", M.WrReg(Id, 1001, 1)},
  };
  // Registers 990 to 1009 run past the 1000 in the table and give code 2, as do coils 2990 to 3009
  // and register 1001, which is address 1000. Asking for 2001 coils breaks the count limit instead
  // and gives code 3.
  EXPECT_EQ(refusals[0].result, 32 + 2) << refusals[0].what;
  EXPECT_EQ(refusals[1].result, 32 + 2) << refusals[1].what;
  EXPECT_EQ(refusals[2].result, 32 + 3) << refusals[2].what;
  EXPECT_EQ(refusals[3].result, 32 + 2) << refusals[3].what;

  // Bad arguments never reach the line.
  EXPECT_EQ(M.RdReg(Id, regs.data(), 0, 1), 18);
  EXPECT_EQ(M.RdAnalogInp(Id, regs.data(), 0, 1), 18);
  EXPECT_EQ(M.WrOutput(Id, 0, 1), 18);
  EXPECT_EQ(M.WrReg(Id, 0, 1), 18);
  EXPECT_EQ(M.WrMultiReg(Id, out.data(), 0, 1), 18);
  EXPECT_EQ(M.RdOutTable(Id, bits.data(), 0, 2201), 18);  // more than one answer holds
}

TEST_F(KelvaneTest, RequestsAndBlockSplitsAsTheDeviceSeesThem) {
  Start();
  std::vector<uint16_t> holding(300);
  for (int i = 0; i < 300; ++i) holding[i] = static_cast<uint16_t>(i * 3);
  Sim->SetHolding(0, holding);
  // Drops the events and requests left from opening, so that the exact comparisons below see only
  // this transfer.
  Log.Take();
  Sim->ClearRequests();

  std::vector<uint16_t> regs(250);
  ASSERT_EQ(M.RdReg(Id, regs.data(), 1, 250), 0);
  EXPECT_EQ(regs, std::vector<uint16_t>(holding.begin(), holding.begin() + 250));
  auto rq = Sim->Requests();
  ASSERT_EQ(rq.size(), 3u);
  // The bytes are device, function, start address and count, both big-endian. 250 registers split
  // as 112 + 112 + 26, starting at 0, 112 and 224.
  EXPECT_EQ(rq[0].Pdu, (Bytes{1, 3, 0, 0, 0, 112}));
  EXPECT_EQ(rq[1].Pdu, (Bytes{1, 3, 0, 112, 0, 112}));
  EXPECT_EQ(rq[2].Pdu, (Bytes{1, 3, 0, 224, 0, 26}));
  // Code 0 carries the percentage done and code 1 the registers moved so far: 112 of 250 is 44.8
  // and 224 of 250 is 89.6. A finished transfer sets the count back to 0.
  ExpectEvents(Log.Take(), (Events{{0, 0}, {1, 0}, {4, 1}, {0, 44.8}, {1, 112}, {0, 89.6}, {1, 224}, {0, 100},
                                {1, 250}, {0, 100}, {1, 0}, {4, 0}}));

  Sim->ClearRequests();
  std::vector<uint16_t> out(224, 0x1234);
  ASSERT_EQ(M.WrMultiReg(Id, out.data(), 1, 224), 0);
  rq = Sim->Requests();
  ASSERT_EQ(rq.size(), 2u);
  // 231 bytes are 7 of header (device, function, start, count, byte count) and 112 registers of 2
  // bytes.
  EXPECT_EQ(rq[0].Pdu.size(), 231u);
  EXPECT_EQ(Bytes(rq[1].Pdu.begin(), rq[1].Pdu.begin() + 7), (Bytes{1, 16, 0, 112, 0, 112, 224}));
  ExpectEvents(Log.Take(), (Events{{0, 0}, {1, 0}, {4, 1}, {0, 50}, {1, 112}, {0, 100}, {1, 224}, {0, 100},
                                {1, 0}, {4, 0}}));
  EXPECT_EQ(Sim->Holding(0, 224), out);

  // A block that fails ends the transfer; the registers no request covered are reported.
  Sim->Inject({MbusFault::Silence, corvanta::mbus::fnReadRegs, 1, -1});
  EXPECT_EQ(M.RdReg(Id, regs.data(), 1, 250), CMM_ERR_NO_ANSWER);
  Events ev = Log.Take();
  ASSERT_GE(ev.size(), 3u);
  // The first block is answered and the second is not, so the third is not sent: 250 - 2 * 112 =
  // 26.
  EXPECT_EQ(ev[ev.size() - 2], std::make_pair(1, 26.0));
  Sim->ClearFaults();

  Sim->ClearRequests();
  Sim->SetCoils(0, {1, 0, 0, 1, 1, 0, 0, 0, 1, 1});
  uint8_t coils[10];
  ASSERT_EQ(M.RdOutTable(Id, coils, 0, 10), 0);
  EXPECT_EQ(Bytes(coils, coils + 10), (Bytes{1, 0, 0, 1, 1, 0, 0, 0, 1, 1}));
  ASSERT_EQ(M.WrOutput(Id, 1, 7), 0);
  ASSERT_EQ(M.WrReg(Id, 300, 0xABCD), 0);
  rq = Sim->Requests();
  ASSERT_EQ(rq.size(), 3u);
  EXPECT_EQ(rq[0].Pdu, (Bytes{1, 1, 0, 0, 0, 10}));
  EXPECT_EQ(rq[1].Pdu, (Bytes{1, 5, 0, 0, 0xFF, 0}));
  // Register 300 is address 299, which is 0x012B.
  EXPECT_EQ(rq[2].Pdu, (Bytes{1, 6, 0x01, 0x2B, 0xAB, 0xCD}));
  EXPECT_EQ(Sim->Holding(299, 1)[0], 0xABCD);

  // A short or foreign-sized answer is never taken for registers.
  Sim->Inject({MbusFault::Short, corvanta::mbus::fnReadRegs, 0, -1});
  EXPECT_EQ(M.RdReg(Id, regs.data(), 1, 5), CMM_ERR_NO_ANSWER);
  Sim->ClearFaults();
}

TEST_F(KelvaneTest, MemoryMovesInDivideLenBlocks) {
  const uint32_t base = 0x20000;
  Dev.AddMemory(0, base, 4096, 0);
  Start();
  Bytes data = Pattern(300, 5);
  Sim->ClearRequests();
  ASSERT_EQ(M.WriteMem(Id, data.data(), base, 300), 0);
  EXPECT_EQ(Dev.Memory(0, base, 300), data);
  Bytes back(300);
  ASSERT_EQ(M.ReadMem(Id, back.data(), base, 300), 0);
  EXPECT_EQ(back, data);
  auto rq = Sim->Requests();
  ASSERT_EQ(rq.size(), 6u);
  uint32_t expected[] = {128, 128, 44};
  // The three writes come first and the three reads after them, so block i is rq[i] and rq[3 + i].
  // Byte 2 is the block's length and bytes 4 to 7 its big-endian address; 300 splits as 128 + 128
  // + 44.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rq[i].Function, 42);
    EXPECT_EQ(rq[i].Pdu[2], expected[i]);
    EXPECT_EQ(corvanta::mbus::GetBE32(&rq[i].Pdu[4]), base + 128u * i);
    EXPECT_EQ(rq[3 + i].Function, 41);
    Bytes read{1, 41, static_cast<uint8_t>(expected[i]), 0};
    corvanta::mbus::AppendBE32(read, base + 128u * i);
    EXPECT_EQ(rq[3 + i].Pdu, read);
  }
  // 500 is accepted but limited to 240, so the same 300 bytes now take blocks of 240 and 60.
  ASSERT_EQ(M.SetDrvParam(Id, "DIVIDE_LEN", "500"), 0);
  Sim->ClearRequests();
  Log.Take();
  ASSERT_EQ(M.ReadMem(Id, back.data(), base, 300), 0);
  rq = Sim->Requests();
  ASSERT_EQ(rq.size(), 2u);
  EXPECT_EQ(rq[0].Pdu[2], 240);
  EXPECT_EQ(rq[1].Pdu[2], 60);
  // 240 of 300 is 80 percent. Unlike a register transfer, a memory transfer ends with its full
  // count and not with 0.
  ExpectEvents(Log.Take(), (Events{{0, 0}, {1, 0}, {4, 1}, {0, 80}, {1, 240}, {4, 1}, {0, 100}, {1, 300}, {4, 1},
                                {0, 100}, {1, 300}, {4, 0}}));
  // Memory the device does not have is refused with an exception, which is shorter than
  // the answer a memory read expects: a failed try, until lengths are ignored.
  EXPECT_EQ(M.ReadMem(Id, back.data(), 0x900000, 10), CMM_ERR_NO_ANSWER);
  ASSERT_EQ(M.SetDrvParam(Id, "CLR_RDCNT", "1"), 0);
  EXPECT_EQ(M.ReadMem(Id, back.data(), 0x900000, 10), 32 + 2);
  EXPECT_EQ(M.WriteMem(Id, back.data(), 0x900000, 10), 32 + 2);
}

// The frame trace, off until the parameter names a descriptor: the request's frame as it
// went on the line, the answer's as it came, each in one line.
TEST_F(KelvaneTest, TheFrameTraceWritesEachRequestAndAnswerInHex) {
  using corvanta::HexDump;
  const uint32_t base = 0x20000;
  const Bytes data = Pattern(4, 9);
  Dev.AddMemory(0, base, data);
  Start();
  TracePipe pipe;
  EXPECT_EQ(Status("TRACE"), "0");
  Bytes back(4);
  ASSERT_EQ(M.ReadMem(Id, back.data(), base, 4), 0);
  EXPECT_TRUE(pipe.Lines().empty());

  // A negative descriptor is refused with 18, the result for bad arguments.
  EXPECT_EQ(M.SetDrvParam(Id, "TRACE", "-3"), 18);
  ASSERT_EQ(M.SetDrvParam(Id, "TRACE", pipe.Fd().c_str()), 0);
  EXPECT_EQ(Status("TRACE"), pipe.Fd());
  ASSERT_EQ(M.ReadMem(Id, back.data(), base, 4), 0);
  Bytes pdu{1, 41, 4, 0};
  corvanta::mbus::AppendBE32(pdu, base);
  const Bytes request = corvanta::mbus::RtuFrame(pdu.data(), pdu.size());
  const std::vector<std::string> lines = pipe.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The 10 bytes are the 8 of the request and the 2-byte checksum that RtuFrame adds.
  EXPECT_EQ(lines[0], "Kelvane COM7/1: > 10: " + HexDump(request));
  const std::string answer = "Kelvane COM7/1: < 14: 01 29 ";  // the data's count and 10 bytes
  EXPECT_EQ(lines[1].substr(0, answer.size()), answer);
  EXPECT_NE(lines[1].find(HexDump(data)), std::string::npos) << lines[1];

  // The value 0 switches the trace off again, and the next read must leave the pipe empty.
  ASSERT_EQ(M.SetDrvParam(Id, "TRACE", "0"), 0);
  ASSERT_EQ(M.ReadMem(Id, back.data(), base, 4), 0);
  EXPECT_TRUE(pipe.Lines().empty());
  // TRACE can be set and read back, yet this list does not name it.
  EXPECT_EQ(M.GetDrvParamList(1), std::string("DIVIDE_LEN;DRIVER_MODE;RS485_WAIT;CLR_RDCNT;"));
}
