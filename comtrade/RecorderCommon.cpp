#include "RecorderCommon.h"

#include <charconv>

#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "HiokiFile.h"
#include "Plx1File.h"
#include "RawData.h"
#include "SvoFile.h"
#include "TvkFile.h"

namespace corvanta {

void RaiseText(const std::string& text) { throw EComtrade(text); }

TDataStream& MainStream(TStreamArray& streams) {
  if (streams.empty() || !streams[0] || streams[0]->IsMissing()) RaiseText("Stream read error");
  return *streams[0];
}

TMsgOut OrNothingOut(const TMsgOut& msgOut) {
  if (msgOut) return msgOut;
  return [](const std::string&) {};
}

std::string FormatMsg(const std::string& fmt, const std::vector<TFmtArg>& args) {
  std::string out;
  size_t next = 0;
  auto number = [&](bool hex) -> std::string {
    if (next >= args.size()) return {};
    const TFmtArg& a = args[next++];
    int64_t v = 0;
    if (auto p = std::get_if<int64_t>(&a)) v = *p;
    else if (auto d = std::get_if<double>(&a)) v = static_cast<int64_t>(*d);
    else return std::get<std::string>(a);
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, hex ? 16 : 10);
    return std::string(buf, r.ptr);
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      out += fmt[i];
      continue;
    }
    char k = fmt[i + 1];
    if (k == '%') {
      out += '%';
      ++i;
    } else if (k == 's' || k == 'd' || k == 'u' || k == 'x') {
      if (k == 's' && next < args.size() && std::holds_alternative<std::string>(args[next])) {
        out += std::get<std::string>(args[next++]);
      } else {
        out += number(k == 'x');
      }
      ++i;
    } else if (k == '.' && i + 3 < fmt.size() && fmt[i + 2] >= '0' && fmt[i + 2] <= '9' && fmt[i + 3] == 'f') {
      double v = 0;
      if (next < args.size()) {
        const TFmtArg& a = args[next++];
        if (auto d = std::get_if<double>(&a)) v = *d;
        else if (auto p = std::get_if<int64_t>(&a)) v = double(*p);
      }
      out += FormatFixed(v, fmt[i + 2] - '0');
      i += 3;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

void InitRecorderFormats() {
  // Detection tries the formats in this order, after COMTRADE: the ones with a
  // signature first, the text export and the relay file (a byte sum) last.
  RegisterFileParser(std::make_shared<TTrvkInterface>(), -1);
  RegisterFileParser(std::make_shared<TSvoInterface>(), -1);
  RegisterFileParser(std::make_shared<TWzqInterface>(), -1);
  RegisterFileParser(std::make_shared<THiokiInterface>(), -1);
  RegisterFileParser(std::make_shared<TPlx1Interface>(), -1);
  RegisterComtradeDataFileParser(std::make_shared<TTrvkOPFaultDataFileParser>());
  RegisterComtradeDataFileParser(std::make_shared<TTrvkOPTrendDataFileParser>());
}

void InitRecordingSubsystem() {
  InitRecorderFormats();
  InitComtradeSubsystem();
  InitComtradeEx();
}

}  // namespace corvanta
