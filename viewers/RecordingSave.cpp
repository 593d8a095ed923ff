#include "RecordingSave.h"

#include <QLocale>

#include "SafeFile.h"

namespace corvanta {

std::string SaveFailureText(const std::string& FileName, const std::exception& E) {
  const auto* file = dynamic_cast<const EFileError*>(&E);
  return FileName + "\n" + (file ? ErrnoText(file->Code) : std::string(E.what()));
}

char UserDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

}  // namespace corvanta
