#pragma once
// Where the tests leave the images they check, for a person to look at.
#include <filesystem>
#include <string>

#include <QImage>

inline void SaveTestImage(const QImage& Image, const std::string& Name) {
  std::filesystem::path dir = std::filesystem::path(CORVANTA_BIN_DIR).parent_path() / "tests" / "images";
  std::filesystem::create_directories(dir);
  Image.save(QString::fromStdString((dir / (Name + ".png")).string()));
}
