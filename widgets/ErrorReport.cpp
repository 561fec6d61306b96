/*
 * Turns a caught exception into an error box and sends whatever escapes an event handler to the
 * same box.
 */
#include "widgets/ErrorReport.h"

#include "support/DetailedError.h"
#include "support/Prompts.h"

void ReportException(std::exception_ptr error)
{
  QString text = QStringLiteral("Unknown error");
  QString detail;
  try {
    // A null pointer must not be rethrown, so it keeps the default text.
    if (error)
      std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
    detail = ErrorDetail(e);
  } catch (...) {
  }
  Prompts().MessageDetail(TPromptKind::pkError, QCoreApplication::applicationName(), text, detail);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    // Reports the event as not handled.
    return false;
  }
}
