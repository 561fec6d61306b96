/*
 * Answers questions about the program, the machine and the keyboard, and parses numbers the same
 * way under every locale. Memory figures come from sysinfo and /proc/meminfo, with one atomic
 * override that goes before both for available memory. Ctrl and Shift are asked of the window
 * system at the moment of the call, while other keys are looked up in a set that an event filter
 * on the application object fills. That filter sees only events that arrive after its
 * installation, so TrackKeyStates takes effect only once the application object exists.
 */
#include "support/System.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QSet>
#include <QSysInfo>
#include <QFile>
#include <atomic>
#include <stdexcept>
#include <sys/sysinfo.h>

QString GetProgramVersion()
{
#ifdef TERIVANE_VERSION_TEXT
  return QStringLiteral(TERIVANE_VERSION_TEXT);
#else
  return QStringLiteral("0.0.0.0");
#endif
}

double StrToFloatAnySeparator(const QString& text)
{
  QString t = text.trimmed();
  const int lastPoint = t.lastIndexOf(QLatin1Char('.'));
  const int lastComma = t.lastIndexOf(QLatin1Char(','));
  // With neither separator both positions are -1 and the text is parsed as it stands. "1,234.5"
  // has its comma at 1 and its point at 5, so the commas go.
  if (lastPoint >= 0 || lastComma >= 0) {
    if (lastPoint > lastComma) {
      t.remove(QLatin1Char(','));
    } else {
      t.remove(QLatin1Char('.'));
      t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
  }
  bool ok = false;
  const double value = QLocale::c().toDouble(t, &ok);
  if (!ok)
    throw std::invalid_argument(("'" + text + "' is not a valid floating point value").toStdString());
  return value;
}

double GetPhysicalMemoryGB()
{
  struct sysinfo info {};
  if (sysinfo(&info) != 0)
    return 0.0;
  return double(info.totalram) * double(info.mem_unit) / double(1ULL << 30);
}

namespace {

std::atomic<std::int64_t> gAvailableOverride{-1};

} // namespace

std::int64_t GetAvailablePhysicalMemory()
{
  // Zero is a valid forced answer; only a negative value means that no override is set.
  const std::int64_t forced = gAvailableOverride.load();
  if (forced >= 0)
    return forced;
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (meminfo.open(QIODevice::ReadOnly)) {
    // "MemAvailable:   12345678 kB"
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
      if (!line.startsWith("MemAvailable:"))
        continue;
      const QList<QByteArray> fields = line.simplified().split(' ');
      bool ok = false;
      // With too few fields ok stays false, so the sysinfo figure below is used. A field of 2048
      // gives 2097152 bytes.
      const qint64 kb = fields.size() >= 2 ? fields[1].toLongLong(&ok) : 0;
      if (ok && kb >= 0)
        return std::int64_t(kb) * 1024;
      break;
    }
  }
  struct sysinfo info {};
  if (sysinfo(&info) != 0)
    return 0;
  return std::int64_t(info.freeram) * std::int64_t(info.mem_unit);
}

void SetAvailablePhysicalMemoryOverride(std::int64_t bytes) { gAvailableOverride.store(bytes < 0 ? -1 : bytes); }

bool IsX64OperatingSystem()
{
  return QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
}

namespace {

// Remembers which keys are held, from the key events the application sees.
class TKeyTracker : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // A held key can send repeated release and press pairs; counting them would make it seem
      // released for moments.
      if (!key->isAutoRepeat()) {
        if (event->type() == QEvent::KeyPress)
          fDown.insert(key->key());
        else
          fDown.remove(key->key());
      }
    } else if (event->type() == QEvent::ApplicationDeactivate) {
      // A key let go while another application is active sends no release here and would otherwise
      // stay in the set.
      fDown.clear();
    }
    return QObject::eventFilter(watched, event);
  }
  QSet<int> fDown;
};

TKeyTracker* KeyTracker()
{
  static TKeyTracker* tracker = nullptr;
  // Before the application object exists this stays null and a later call tries again.
  if (!tracker && QCoreApplication::instance()) {
    tracker = new TKeyTracker;
    tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
  }
  return tracker;
}

Qt::KeyboardModifiers Modifiers()
{
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::queryKeyboardModifiers();
  return Qt::NoModifier;
}

}  // namespace

bool IsControlKeyDown()
{
  return Modifiers().testFlag(Qt::ControlModifier);
}

bool IsShiftKeyDown()
{
  return Modifiers().testFlag(Qt::ShiftModifier);
}

bool IsKeyDown(int key)
{
  if (key == Qt::Key_Control)
    return IsControlKeyDown();
  if (key == Qt::Key_Shift)
    return IsShiftKeyDown();
  TKeyTracker* tracker = KeyTracker();
  return tracker && tracker->fDown.contains(key);
}

void TrackKeyStates()
{
  KeyTracker();
}
