/*
 * Runs one search routine behind three controls: typing starts it after a pause, Enter runs it at
 * once and closes, and OK drops a waiting search and closes. A search empties the shared map
 * selection, tries the text as a zip code and only then as an account, and selects and zooms to
 * what it finds. At most one of fZipcode and fAccount is set afterwards. Prepare must come first,
 * since Search returns without doing anything until it has a project and a selection.
 */
#include "dialogs/FindForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "geometry/GeoBox.h"
#include "geometry/GeoShape.h"
#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"

namespace {

// Zoom level for a hit that has no area to fit; Search lowers it to the map's level count, so a
// map with 12 levels uses 12.
constexpr int kFoundLevel = 20;

}  // namespace

TFindForm::TFindForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Find"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Find:"), this));
  fedtFind = new QLineEdit(this);
  fedtFind->clear();
  layout->addWidget(fedtFind, 1);
  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  // Keeps Enter in the text box from also clicking OK; returnPressed handles that key and searches
  // before closing.
  fbtnOK->setAutoDefault(false);
  layout->addWidget(fbtnOK);
  fTimer.setSingleShot(true);
  fTimer.setInterval(500);
  connect(&fTimer, &QTimer::timeout, this, [this] { Search(); });
  // Attached after the box was emptied, so that opening does not search.
  connect(fedtFind, &QLineEdit::textChanged, this, [this] {
    // Each change restarts the wait. Letters typed at 0, 200 and 400 ms lead to a single search at
    // 900 ms.
    fTimer.stop();
    fTimer.start();
  });
  connect(fedtFind, &QLineEdit::returnPressed, this, [this] {
    fTimer.stop();
    Search();
    accept();
  });
  connect(fbtnOK, &QPushButton::clicked, this, [this] {
    fTimer.stop();
    accept();
  });
  resize(360, 60);
}

TFindForm::~TFindForm() = default;

void TFindForm::Prepare(TProject& project, TMapSelection& selection, std::function<void()> onRefreshDisplay)
{
  fProject = &project;
  fSelection = &selection;
  fOnRefreshDisplay = std::move(onRefreshDisplay);
  // Forgets the hits of an earlier run, which may belong to another project.
  fZipcode = nullptr;
  fAccount = nullptr;
  fTimer.stop();
  fTimer.setInterval(500);
}

void TFindForm::Execute(TProject& project, TMapSelection& selection, std::function<void()> onRefreshDisplay)
{
  Prepare(project, selection, std::move(onRefreshDisplay));
  exec();
}

QString TFindForm::SearchKey(const QString& text)
{
  QString key = text.trimmed();
  // Only a to z are raised; other characters stay as they are, so " ab1é " becomes "AB1é".
  for (QChar& c : key)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(c.unicode() - 'a' + 'A');
  return key;
}

void TFindForm::Search()
{
  fTimer.stop();
  if (!fProject || !fSelection)
    return;
  ++fSearchCount;
  TMapSelection& selection = *fSelection;
  // Noted before the clearing below, so that a search without a hit still redraws the map when an
  // old highlight has to disappear.
  const bool held = !selection.SelectedZips().Empty() || !selection.SelectedAccounts().empty();
  selection.SelectedZips().Clear();
  selection.SelectedAccounts().clear();
  selection.SelectedShape().Clear();

  const QString key = SearchKey(fedtFind->text());
  TSalesForceAlignment& alignment = fProject->Alignment();
  TMapZoom& zoom = fProject->MapZoom();
  const int level = std::min(kFoundLevel, zoom.ZoomLevelCount());
  fAccount = nullptr;
  fZipcode = key.isEmpty() ? nullptr : alignment.Zipcode().Find(key, false);
  if (fZipcode) {
    selection.SelectedZips().Add(fZipcode);
    if (const TGeoShape* shape = fZipcode->Shape())
      selection.SelectedShape().Copy(*shape);
    // A point or a zip code without a shape has no extent to fit, so the map is centred on its
    // location instead.
    if (fZipcode->IsPoint() || !fZipcode->Shape()) {
      zoom.CenterAtLevel(fZipcode->Location().Longitude(), fZipcode->Location().Latitude(), level);
    } else {
      // A copy, so the margin does not alter the box of the zip code's shape.
      TGeoBox box = fZipcode->Shape()->Box();
      box.SetMargin(0.03);
      zoom.SetZoom(box);
    }
  } else if ((fAccount = alignment.Account().Search(key))) {
    selection.SelectedAccounts().push_back(fAccount);
    zoom.CenterAtLevel(fAccount->Longitude(), fAccount->Latitude(), level);
  }
  QPalette palette = fedtFind->palette();
  // Red tells the user that neither a zip code nor an account matched.
  palette.setColor(QPalette::Text, fZipcode || fAccount ? QColor(Qt::black) : QColor(Qt::red));
  fedtFind->setPalette(palette);
  if ((held || fZipcode || fAccount) && fOnRefreshDisplay)
    fOnRefreshDisplay();
}
