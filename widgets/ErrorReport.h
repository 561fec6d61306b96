#pragma once
#include <QApplication>
#include <QString>
#include <exception>

// Shows the exception as an error box through the prompts: its what() text,
// or "Unknown error" for anything that is not a std::exception.
void ReportException(std::exception_ptr error);

// Runs work; an exception it throws is shown as an error box and goes no
// further. True when the work ran to its end.
template <typename TWork>
bool RunGuarded(TWork&& work)
{
  try {
    work();
    return true;
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

// The application object: an exception that escapes an event handler is
// shown as an error box instead of ending the program.
class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
