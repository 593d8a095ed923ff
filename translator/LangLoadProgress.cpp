#include "LangLoadProgress.h"

#include <chrono>
#include <vector>

#include <QProgressDialog>
#include <QTimer>

#include "DialogService.h"
#include "GuiConvert.h"

namespace corvanta {

namespace {
using namespace std::chrono_literals;
std::chrono::milliseconds gQuietTime = 1s;  // a load shorter than this shows no box

// Loads the user gave up: stopped, they end on their own threads after the group being
// read (the file's reading itself runs to its end) and are joined at the latest at exit.
std::vector<std::unique_ptr<TLangFileLoad>>& GivenUp() {
  static std::vector<std::unique_ptr<TLangFileLoad>> loads;
  return loads;
}
}  // namespace

std::unique_ptr<TXLangCfg> LoadLangFileShowingProgress(QWidget* Parent, const std::string& FileName,
                                                       const TLangMsg& OnMsg) {
  auto load = std::make_unique<TLangFileLoad>(FileName, OnMsg);
  if (!load->WaitFor(gQuietTime)) {
    QProgressDialog box(ToQ("Wczytywanie pliku " + FileName), ToQ("Anuluj"), 0, 0, Parent);
    box.setObjectName("LoadProgress");
    box.setWindowTitle("VkTranslator");
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    QObject::connect(&box, &QProgressDialog::canceled, &box, &QDialog::reject);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
      if (load->WaitFor(0ms)) box.accept();
    });
    poll.start(50);
    const int answer = DialogService().ShowModal(box);
    poll.stop();
    if (answer != QDialog::Accepted && !load->WaitFor(0ms)) {
      load->Stop();
      auto& loads = GivenUp();
      std::erase_if(loads, [](const auto& l) { return l->WaitFor(0ms); });
      loads.push_back(std::move(load));
      return nullptr;
    }
  }
  return load->Take();
}

std::chrono::milliseconds SetLangLoadQuietTime(std::chrono::milliseconds Time) {
  std::chrono::milliseconds old = gQuietTime;
  gQuietTime = Time;
  return old;
}

}  // namespace corvanta
