/*
 * Replaces the names of the people in an alignment with random ones and, on request, gives
 * accounts the names of other accounts. OK runs the work against the command center that Prepare
 * stored, so Prepare has to come first. The three name lists are read and checked before the first
 * change, and the changes then go through the command center within a single action.
 */
#include "dialogs/AnonymizeForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QSpinBox>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Random.h"
#include "support/TextDecode.h"

namespace {

struct TNameList {
  const char* fFile;
  const char* fMissing;
};

// The order is fixed: Anonymize reads the lists by index, 0 as female, 1 as male and 2 as
// surnames.
constexpr TNameList kLists[] = {
    {"Females.txt", "List of Female Names does not exist"},
    {"Males.txt", "List of Male Names does not exist"},
    {"Surnames.txt", "List of Surnames does not exist"},
};

// The list must not be empty, and the result refers into it, so the list has to outlive its use.
const QString& Draw(const QStringList& list)
{
  return list[qsizetype(ModelRandom().NextInt(list.size()))];
}

// When names are IDs a drawn name another person holds gets a number, as
// switching names to IDs does ("Ann Lee2").
QString FreeName(const TSalesRepList& people, const TSalesRep* person, const QString& name)
{
  if (!people.NameIsID())
    return name;
  QString id = name;
  // The person's own present name counts as free. If others hold "Ann Lee" and "Ann Lee2", the
  // result is "Ann Lee3".
  for (int n = 2; people.GetSalesRep(id) && people.GetSalesRep(id) != person; ++n)
    id = name + QString::number(n);
  return id;
}

}  // namespace

TAnonymizeForm::TAnonymizeForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Anonymize Rep Names"));
  fsePercentWomen = new QSpinBox(this);
  fsePercentWomen->setButtonSymbols(QAbstractSpinBox::NoButtons);
  fsePercentWomen->setRange(0, 9999);
  fsePercentWomen->setSuffix(QStringLiteral("%"));
  fsePercentWomen->setGroupSeparatorShown(true);
  fcbAnonymizeAccounts = new QCheckBox(QStringLiteral("Anonymize Accounts"), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The result of Anonymize is not looked at, so the dialog also closes after a missing list was
  // reported.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Anonymize();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Percentage of Women:"), fsePercentWomen);
  layout->addLayout(form);
  layout->addWidget(fcbAnonymizeAccounts);
  layout->addWidget(buttons);
}

void TAnonymizeForm::Prepare(TCommandCenter& commandCenter)
{
  fCommandCenter = &commandCenter;
  fsePercentWomen->setValue(40);
  fcbAnonymizeAccounts->setChecked(false);
}

void TAnonymizeForm::Execute(TCommandCenter& commandCenter)
{
  Prepare(commandCenter);
  exec();
}

QStringList TAnonymizeForm::ReadNameList(const QString& fileName)
{
  // A list that holds binary data is reported once and counts as missing.
  QString text;
  if (!ReadInstalledText(fileName, text))
    return {};
  QStringList names;
  for (const QStringView line : QStringView(text).split(u'\n')) {
    // Trimming also removes the carriage return that a Windows line end leaves after the split.
    const QStringView name = line.trimmed();
    if (!name.isEmpty())
      names.append(name.toString());
  }
  return names;
}

bool TAnonymizeForm::Anonymize()
{
  const QString folder = GetDataFolder(QStringLiteral("Terivane"));
  QStringList lists[3];
  // No separator is added here, so the folder has to end with one.
  for (int k = 0; k < 3; ++k) {
    // A list without a name is as useless as a missing one.
    lists[k] = ReadNameList(folder + QLatin1String(kLists[k].fFile));
    if (lists[k].isEmpty()) {
      hide();
      Prompts().Message(TPromptKind::pkError, windowTitle(), QLatin1String(kLists[k].fMissing));
      return false;
    }
  }
  const QStringList& females = lists[0];
  const QStringList& males = lists[1];
  const QStringList& surnames = lists[2];
  const int percentWomen = fsePercentWomen->value();
  TCommandCenter& center = *fCommandCenter;
  TSalesForceAlignment& alignment = *center.Alignment();
  const bool opened = center.BeginAction();
  // The loop walks its own copy of the pointers, so renaming cannot disturb the iteration.
  const std::vector<TSalesRep*> people = alignment.Rep().List();
  for (TSalesRep* person : people) {
    const QString& surname = Draw(surnames);
    // With 40, draws 0 to 39 make a woman; 0 gives no women, and 100 or more gives only women.
    const bool woman = ModelRandom().NextInt(100) < percentWomen;
    const QString& first = Draw(woman ? females : males);
    // Male() equal to woman means that the recorded sex contradicts the draw; otherwise no sex
    // change is issued.
    if (person->Male() == woman)
      center.ChangeRepSex(person, !woman);
    center.ChangeRepName(person, FreeName(alignment.Rep(), person, first + QStringLiteral(" ") + surname));
  }
  TAlignmentAccounts& accounts = alignment.Account();
  const std::int32_t n = accounts.Count();
  // One account has no other to take a name from.
  if (fcbAnonymizeAccounts->isChecked() && n >= 2) {
    for (std::int32_t i = 0; i < n; ++i) {
      // Redraws until j differs from i, which could never happen with a single account.
      std::int32_t j;
      do
        j = std::int32_t(ModelRandom().NextInt(n));
      while (j == i);
      center.RenameAccount(accounts[i], accounts[j]->Name());
    }
  }
  if (opened)
    center.EndAction();
  return true;
}
