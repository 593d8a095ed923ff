/*
 * Runs single FTP operations through libcurl and sorts their failures into a few outcomes. Each
 * public operation passes Perform a URL path and a small lambda that adds its own options. Perform
 * sets up a fresh handle, lets RunAbortable drive it and turns the curl code into a TFtpStatus,
 * which FtpOutcomeText can put into words. Names are converted to code page 1250 first, then
 * either percent-encoded into the URL or placed raw in an FTP command. The callbacks work on the
 * caller's strings through plain pointers, which holds because Perform returns after the transfer
 * has ended.
 */
#include "FtpLink.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "FormatText.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "XmlLightFormat.h"

namespace corvanta {

// An item with a number outside 1..65535 is passed over and the search goes on, so
// "FTP=70000;FTP=2121" gives 2121 and "FTP=70000" alone gives 21.
int FtpPortFromConnStr(std::string_view ConnStr) {
  std::vector<std::string> items;
  StringToStrings(ConnStr, items, ';');
  for (const std::string& item : items) {
    // The size test drops a bare "FTP=", which carries no number.
    if (item.size() <= 4 || !SameText(item.substr(0, 4), "FTP=")) continue;
    int32_t port = 0;
    if (TextToInt(TrimText(item.substr(4)), port) && port > 0 && port < 65536) return port;
  }
  return 21;
}

std::string AddCardPortParam(const std::string& Descr, const std::string& Caption) {
  // The modules' descriptions are fixed documents; the item goes last into their group.
  const size_t end = Descr.rfind("</GROUP>");
  // Both tests must pass before anything is inserted: without a closing group tag there is no
  // place for the item, and without a TCP parameter the text goes back as it came.
  if (end == std::string::npos || Descr.find("TYPE=\"TCP\"") == std::string::npos) return Descr;
  const std::string item = "<ITEM NAME=\"FTP=\" DESCR=\"" + EscapeXmlBytes(Caption, true) +
                           "\" TYPE=\"INT\" MIN=\"1\" MAX=\"65535\" DEFVALUE=\"21\"/>";
  return Descr.substr(0, end) + item + Descr.substr(end);
}

// Separators are encoded too, so a device path stays one URL segment and libcurl does not split it
// into folders: "B:\R01" becomes "B%3A%5CR01", and "/" becomes "%2F".
std::string FtpUrlEscape(std::string_view Path) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters for code page 1250 letters: a negative char would be invalid for
  // isalnum and would index Hex out of bounds.
  for (unsigned char c : Path) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

namespace {
constexpr std::string_view kFtpGroup = "FtpLink";
}  // namespace

// The keys must match those chosen in FtpOutcomeText; the %s there receives "host:port".
void InitFtpTexts() {
  RegisterLangGroup(kFtpGroup, {
      {"FTP_LOGIN_FAILED", "Brak połączenia z serwerem FTP %s lub logowanie odrzucone"},
      {"FTP_REFUSED", "Serwer FTP %s odmówił wykonania polecenia (brak pliku lub uprawnień)"},
      {"FTP_TRANSFER_FAILED", "Przesyłanie przez FTP z serwera %s przerwane"},
      {"FTP_STALLED", "Serwer FTP %s nie odpowiada w wyznaczonym czasie"},
      {"FTP_ABORTED", "Operacja przerwana."},
  });
}

std::string FtpOutcomeText(const TFtpOutcome& Outcome, const TFtpTarget& Target) {
  std::string_view key;
  switch (Outcome.Status) {
    case TFtpStatus::Ok: return {};
    case TFtpStatus::LoginFailed: key = "FTP_LOGIN_FAILED"; break;
    case TFtpStatus::Refused: key = "FTP_REFUSED"; break;
    case TFtpStatus::TransferFailed: key = "FTP_TRANSFER_FAILED"; break;
    case TFtpStatus::Stalled: key = "FTP_STALLED"; break;
    case TFtpStatus::Aborted: key = "FTP_ABORTED"; break;
  }
  InitFtpTexts();  // a tool or a test without a driver's start-up
  return FormatText(LangText(kFtpGroup, key), {Target.Host + ":" + std::to_string(Target.Port)});
}

// One shared object for the whole program. Perform copies it when an operation starts, so a change
// affects later calls and not one already running.
TFtpLimits& FtpLimits() {
  static TFtpLimits limits;
  return limits;
}

namespace {

// The longest a call waits before it asks its abort again.
constexpr int kAbortSliceMs = 100;

constexpr size_t FtpMaxFile = 256u * 1024 * 1024;  // no device file is that large

// The read position in a string being uploaded; the string is borrowed and must outlive the
// transfer.
struct TUpload {
  const std::string* Data;
  size_t Pos = 0;
};

size_t WriteToString(char* Ptr, size_t Size, size_t N, void* User) {
  auto* s = static_cast<std::string*>(User);
  // Returning fewer bytes than were offered makes libcurl end the transfer with a write error,
  // which Perform reports as TransferFailed. The test comes before the append, so the string stays
  // within the limit.
  if (s->size() + Size * N > FtpMaxFile) return 0;
  s->append(Ptr, Size * N);
  return Size * N;
}

size_t ReadFromString(char* Ptr, size_t Size, size_t N, void* User) {
  auto* u = static_cast<TUpload*>(User);
  // Hands out what fits and then 0, which libcurl takes as the end of the data: 5000 bytes through
  // a 4096-byte buffer go as 4096, 904, 0.
  const size_t n = std::min(Size * N, u->Data->size() - u->Pos);
  u->Data->copy(Ptr, n, u->Pos);
  u->Pos += n;
  return n;
}

// Server replies as they arrive: a "230" reply means the login succeeded, so a later
// failure belongs to the command or the transfer.
size_t WatchReplies(char* Ptr, size_t Size, size_t N, void* User) {
  const size_t n = Size * N;
  // Matching three characters also catches the first line of a multi-line reply, "230-". The full
  // count is returned in either case, since any other value would make libcurl fail the operation.
  if (n >= 3 && std::string_view(Ptr, 3) == "230") *static_cast<bool*>(User) = true;
  return n;
}

// Runs the handle's operation through a multi handle, so that the wait can be broken
// off between slices when Aborted says so.
CURLcode RunAbortable(CURL* C, const std::function<bool()>& Aborted, bool& WasAborted) {
  CURLM* m = curl_multi_init();
  if (!m) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(m, C);
  CURLcode result = CURLE_OK;
  for (;;) {
    // Asked before the first step, so a call that is already cancelled does not even connect.
    if (Aborted && Aborted()) {
      WasAborted = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(m, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    // No running transfer means the operation has ended, well or badly; its own result comes from
    // the message queue, not from curl_multi_perform.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m, &left))
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
      break;
    }
    // Returns early when a socket has something to do, so the slice limits the delay of an abort
    // without slowing the transfer.
    curl_multi_poll(m, nullptr, 0, kAbortSliceMs, nullptr);
  }
  // The easy handle must leave the multi handle before either is cleaned up; the caller still owns
  // C.
  curl_multi_remove_handle(m, C);
  curl_multi_cleanup(m);
  return result;
}

// One operation on its own handle; Setup adds what the operation needs.
template <class F>
TFtpOutcome Perform(const TFtpTarget& Target, const std::string& UrlPath, F&& Setup) {
  static std::once_flag init;
  // curl_global_init may not be safe to run from several threads at once, and device threads can
  // arrive here together.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  TFtpOutcome out;
  CURL* c = curl_easy_init();
  if (!c) return {TFtpStatus::LoginFailed, "FTP client not available"};
  char err[CURL_ERROR_SIZE] = {};
  bool loggedIn = false;
  // A copy, so that the environment's value below does not alter the shared limits.
  TFtpLimits limits = FtpLimits();
  if (const char* env = std::getenv("CORVANTA_FTP_STALL_S")) {
    int32_t v = 0;
    if (TextToInt(env, v) && v >= 1 && v <= 600) limits.StallS = v;
  }
  const std::string url = "ftp://" + Target.Host + ":" + std::to_string(Target.Port) + "/" + UrlPath;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, Target.User.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, Target.Password.c_str());
  // Closes the connection after the operation instead of keeping it for another.
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  // Binary transfer, so recordings arrive without line-end conversion.
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.StallS);
  curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, limits.StallS);
  // A server that drips is as stalled as one that stops: a device's disk on the
  // network delivers far more than the limit.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.LowSpeedBytes);
  // With the default limits, less than 1024 bytes a second over 10 seconds ends the call with
  // CURLE_OPERATION_TIMEDOUT, the same code as a connection that times out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.StallS);
  // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, WatchReplies);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &loggedIn);
  // Runs after the common options, so an operation can add to them or override them.
  Setup(c);
  bool aborted = false;
  const CURLcode r = RunAbortable(c, Target.Aborted, aborted);
  curl_easy_cleanup(c);
  if (r == CURLE_OK) return out;
  out.Error = err[0] ? err : curl_easy_strerror(r);
  // The order decides the outcome: an abort wins over everything, and a timeout counts as Stalled
  // even before login. The command's own codes mean Refused only once a 230 reply was seen;
  // without one the same code is LoginFailed.
  if (aborted)
    out.Status = TFtpStatus::Aborted;
  else if (r == CURLE_OPERATION_TIMEDOUT)
    out.Status = TFtpStatus::Stalled;
  else if (!loggedIn)
    out.Status = TFtpStatus::LoginFailed;
  else if (r == CURLE_REMOTE_FILE_NOT_FOUND || r == CURLE_FTP_COULDNT_RETR_FILE || r == CURLE_QUOTE_ERROR ||
           r == CURLE_REMOTE_ACCESS_DENIED || r == CURLE_UPLOAD_FAILED)
    out.Status = TFtpStatus::Refused;
  else
    out.Status = TFtpStatus::TransferFailed;
  return out;
}

}  // namespace

TFtpOutcome FtpLogin(const TFtpTarget& Target) {
  // NOBODY leaves out the listing that libcurl would otherwise fetch for an empty path.
  return Perform(Target, "", [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); });
}

TFtpOutcome FtpRetrieve(const TFtpTarget& Target, const std::string& RemoteName, std::string& Data) {
  Data.clear();
  TFtpOutcome r = Perform(Target, FtpUrlEscape(Utf8ToCp1250(RemoteName)), [&](CURL* c) {
    // The name goes to RETR as it is, without changing folders.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &Data);
  });
  // A broken transfer leaves no partial file with the caller.
  if (!r.Ok()) Data.clear();
  return r;
}

TFtpOutcome FtpStore(const TFtpTarget& Target, const std::string& RemoteName, const std::string& Data) {
  TUpload upload{&Data};
  return Perform(Target, FtpUrlEscape(Utf8ToCp1250(RemoteName)), [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFromString);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // The size is passed as curl_off_t because this option reads that type from the variable
    // arguments.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(Data.size()));
  });
}

TFtpOutcome FtpListFolder(const TFtpTarget& Target, const std::string& Folder, std::string& Listing) {
  Listing.clear();
  // One CWD into the folder as written, then LIST there.
  return Perform(Target, FtpUrlEscape(Utf8ToCp1250(Folder)) + "/", [&](CURL* c) {
    // The "/" added after escaping marks the path as a folder, so libcurl lists it instead of
    // retrieving a file.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &Listing);
  });
}

TFtpOutcome FtpListPath(const TFtpTarget& Target, const std::string& Path, std::string& Listing) {
  Listing.clear();
  const std::string command = "LIST " + Utf8ToCp1250(Path);
  return Perform(Target, "", [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // Replaces the command libcurl would send for listing the empty path. The path travels in the
    // command itself, so it is not percent-encoded.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, command.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &Listing);
  });
}

TFtpOutcome FtpDelete(const TFtpTarget& Target, const std::string& RemoteName) {
  const std::string command = "DELE " + Utf8ToCp1250(RemoteName);
  curl_slist* quote = curl_slist_append(nullptr, command.c_str());
  TFtpOutcome r = Perform(Target, "", [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // The command runs after login and before any transfer; a refusal by the server comes back as
    // CURLE_QUOTE_ERROR, hence Refused.
    curl_easy_setopt(c, CURLOPT_QUOTE, quote);
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  });
  // libcurl does not copy the list, so it can be freed only after Perform has finished.
  curl_slist_free_all(quote);
  return r;
}

}  // namespace corvanta
