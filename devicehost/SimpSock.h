#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvanta {

// Socket errors travel as the original socket layer's numbers, because drivers and
// texts are keyed by them (10053 broken, 10054 reset, 10060 time-out, ...).
constexpr int WSAEFAULT = 10014;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;

// Maps an errno value to the socket layer's number (unknown ones keep their errno).
int SockErrorFromErrno(int err);
// The calling thread's last socket error, as the socket layer records it.
int LastSockError();
void SetLastSockError(int code);

// Dotted IPv4 text: four decimal parts 0-255; characters after the fourth part are
// ignored. Address has the first number in its lowest byte (network order in memory).
bool TryStrToInetAddr(std::string_view Text, uint32_t& Address);
// Empty text: 0 (any address). Invalid text: 10014, recorded as the last socket
// error, Address unchanged.
int StrToInetAddr(std::string_view Text, uint32_t& Address);
std::string InetAddrToStr(uint32_t Address);

// The socket layer's read notification, as delivered to HandleMessage.
constexpr uint32_t WM_SOCK_NOTIFY = 1124;
constexpr intptr_t FD_READ = 1;

// Base of the suite's small socket classes. The owner's event loop (a poll loop in
// core code and tests, a socket notifier in the windowed program) delivers the socket
// layer's notifications through Dispatch, which stands in for the hidden notification
// window of the original.
class TSimpSock {
public:
  TSimpSock() = default;
  virtual ~TSimpSock();
  TSimpSock(const TSimpSock&) = delete;
  TSimpSock& operator=(const TSimpSock&) = delete;

  virtual bool HandleMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam);
  virtual int Open();
  virtual int Close();

  // Calls HandleMessage; an exception counts as a message error and as not handled.
  bool Dispatch(uint32_t Msg, uintptr_t WParam, intptr_t LParam);

  void SetTimeout(int Ms) { FTimeout = Ms; }
  int Timeout() const { return FTimeout; }
  int Socket() const { return FSocket; }
  int LastError() const { return FLastError; }
  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t Port) { FPort = Port; }
  const std::string& Address() const { return FAddress; }
  void SetAddress(std::string Address) { FAddress = std::move(Address); }

  static int MakeAddr(sockaddr_in& Addr, std::string_view Text, uint16_t Port);
  static void MakeAddrNum(sockaddr_in& Addr, uint32_t Address, uint16_t Port);

protected:
  // Records errno's socket number as this socket's and the thread's last error.
  int RecordErrno();
  int Record(int code);

  int FSocket = -1;
  int FTimeout = 200;
  int FLastError = 0;
  uint16_t FPort = 0;
  std::string FAddress;
  std::atomic<bool> FReceiveEnabled{true};
  int FMessageErrors = 0;
};

// Datagram socket bound to a local address and port.
class TSimpUdp : public TSimpSock {
public:
  using TDataEvent = std::function<void(TSimpUdp& Sender, const std::string& Data, uint16_t Port,
                                        const std::string& FromIP)>;

  ~TSimpUdp() override;
  bool HandleMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) override;
  int Open() override;
  int Close() override;
  virtual void DataReceived();

  int SetBroadcast(bool On);
  // While on, WaitAndDispatch watches the socket for datagrams.
  int SetAsync(bool On);
  int SendTo(std::string_view Text, uint16_t Port, std::string_view Data);
  int SendToAddr(uint32_t Address, uint16_t Port, std::string_view Data);
  int Broadcast(uint16_t Port, std::string_view Data);
  int ReceiveFrom(std::string& Data, std::string& FromIP, uint16_t& FromPort);

  // Event loop for core code and tests: waits at most TimeoutMs for a datagram and
  // delivers it as a read notification. True when one was delivered.
  bool WaitAndDispatch(int TimeoutMs);

  uint16_t BoundPort() const { return FBoundPort; }
  const std::string& Data() const { return FData; }
  const std::string& FromIP() const { return FFromIP; }
  uint16_t FromPort() const { return FFromPort; }

  TDataEvent OnData;

private:
  bool FAsync = false;
  std::string FData;
  std::string FFromIP;
  uint16_t FFromPort = 0;
  uint16_t FBoundPort = 0;
};

}  // namespace corvanta
