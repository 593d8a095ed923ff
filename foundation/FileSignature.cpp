#include "FileSignature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FolderWalk.h"
#include "Language.h"

namespace corvanta {

void InitFileSignature() {
  RegisterLangGroup(kFileSignatureGroup, {
      {TXT_FILE1, "Plik pojawił się na dysku."},
      {TXT_FILE2, "Plik zniknął z dysku"},
      {TXT_FILE3, "Rozmiar pliku uległ zmianie."},
      {TXT_FILE4, "Data pliku uległa zmianie"},
  });
}

std::string FileSignatureText(std::string_view Key) { return LangText(kFileSignatureGroup, Key); }

void TFileSignature::SetFileName(const std::string& Name) {
  FileName = Name;
  ReadSignature();
}

void TFileSignature::ReadSignature() {
  // Only looked at, never opened: opening a named pipe would wait for a writer. Looked at
  // through the walk (FolderWalk.h), as the file is read: a folder of the data tree
  // another user swapped for his link is not looked into.
  struct stat st;
  if (!LookAtFile(FileName, st) || S_ISDIR(st.st_mode)) {
    Exists = false;
    return;
  }
  Exists = true;
  Size = st.st_size;
  Date = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace corvanta
