#pragma once
// The password prompt (service mode, device login).
#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvanta {

class TEnterPasswordForm : public QDialog {
public:
  explicit TEnterPasswordForm(QWidget* Parent = nullptr);
  void SetPrompt(const std::string& Prompt);
  // Why the last password was not taken, in red above the prompt; empty hides it.
  void SetRefusal(const std::string& Refusal);
  std::string GetPassword() const;

  QLineEdit* PasswordEdit;
  QLabel* PromptLabel;
  QLabel* RefusalLabel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void showEvent(QShowEvent* Event) override;
};

// Shows the prompt modally; true when closed with OK. Password gets the typed text
// in either case: callers look at the result first.
// A Refusal says why the password typed before was not taken.
bool InputPassword(const std::string& Caption, const std::string& Prompt, std::string& Password,
                   const std::string& Refusal = {});

}  // namespace corvanta
