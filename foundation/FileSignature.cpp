#include "FileSignature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta {

void TFileSignature::SetFileName(const std::string& Name) {
  FileName = Name;
  ReadSignature();
}

void TFileSignature::ReadSignature() {
  int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (fd >= 0) close(fd);
    Exists = false;
    return;
  }
  close(fd);
  Exists = true;
  Size = st.st_size;
  Date = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace corvanta
