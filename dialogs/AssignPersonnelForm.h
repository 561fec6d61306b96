/*
 * Declares a modal wizard with separate pages for unassigning and for assigning, and a summary
 * page for each. The alignment, command center, personnel object and preferences arrive through
 * Execute or Prepare, not through the constructor. Execute does everything Prepare does and then
 * shows the window, so Prepare alone gives a form that can be inspected and driven without a modal
 * loop. The public accessors hand out the pages and widgets for that use, while the private
 * methods and the pointers they share stay inside the form.
 */
#pragma once
// The wizard that takes representatives off their territories or gives the
// vacant territories a representative, shows the proposal in figures and as
// a personnel report, and applies it on Finish.

#include <QString>
#include <array>

#include "widgets/WizardForm.h"

// Forward declarations are enough because the header uses these types only through pointers and
// references. A source file that calls into one of them needs its own include.
class QAbstractButton;
class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class TAssignPersonnel;
class TCommandCenter;
class TPreferences;
class TSalesForceAlignment;

namespace reports {
class TPersonnelTableReport;
}

class TAssignPersonnelForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TAssignPersonnelForm(QWidget* parent = nullptr);
  ~TAssignPersonnelForm() override;

  // Modal.
  void Execute(TSalesForceAlignment& xAlignment, TCommandCenter& xCommandCenter, TAssignPersonnel& xAssignPersonnel,
               TPreferences& xPreferences);
  // Everything Execute does before showing the window.
  void Prepare(TSalesForceAlignment& xAlignment, TCommandCenter& xCommandCenter, TAssignPersonnel& xAssignPersonnel,
               TPreferences& xPreferences);

  // The accessors are const but return pointers to non-const widgets, so a caller holding a const
  // form can still change what a page shows or which button is checked.
  TWizardPage* wpTask() const { return fwpTask; }
  TWizardPage* wpUnassign() const { return fwpUnassign; }
  TWizardPage* wpUnassignSummary() const { return fwpUnassignSummary; }
  TWizardPage* wpAssignPriority() const { return fwpAssignPriority; }
  TWizardPage* wpAssignCloseByCriteria() const { return fwpAssignCloseByCriteria; }
  TWizardPage* wpAssignTiebreakCriteria() const { return fwpAssignTiebreakCriteria; }
  TWizardPage* wpAssignSummary() const { return fwpAssignSummary; }

  QRadioButton* rbUnassignReps() const { return frbUnassignReps; }
  QRadioButton* rbAssignReps() const { return frbAssignReps; }
  QRadioButton* rbUnassignAll() const { return frbUnassignAll; }
  QRadioButton* rbUnassignNotLivingIn() const { return frbUnassignNotLivingIn; }
  QRadioButton* rbUnassignLowPerformance() const { return frbUnassignLowPerformance; }
  QRadioButton* rbUnassignOutsideLowPerformance() const { return frbUnassignOutsideLowPerformance; }
  QRadioButton* rbLivesInPriority() const { return frbLivesInPriority; }
  QRadioButton* rbCloseCompetes() const { return frbCloseCompetes; }
  QRadioButton* rbDistanceToEdge() const { return frbDistanceToEdge; }
  QRadioButton* rbDistanceToCenter() const { return frbDistanceToCenter; }
  QRadioButton* rbEdgeAndCenter() const { return frbEdgeAndCenter; }
  QRadioButton* rbEdgeOrCenter() const { return frbEdgeOrCenter; }
  QRadioButton* rbTiebreakEdge() const { return frbTiebreakEdge; }
  QRadioButton* rbTiebreakCenter() const { return frbTiebreakCenter; }
  QRadioButton* rbTiebreakPerformanceEdgeCenter() const { return frbTiebreakPerformanceEdgeCenter; }
  QRadioButton* rbTiebreakPerformanceCenter() const { return frbTiebreakPerformanceCenter; }
  // seDistance1 .. seDistance8.
  QDoubleSpinBox* seDistance(int number) const { return fseDistance[std::size_t(number - 1)]; }
  QDoubleSpinBox* sePerformance1() const { return fsePerformance1; }
  QDoubleSpinBox* sePerformance2() const { return fsePerformance2; }
  QLabel* lbUnassignSummary1() const { return flbUnassignSummary1; }
  QLabel* lbUnassignSummary2() const { return flbUnassignSummary2; }
  // The captions and figures of the assign summary, 0 to 3.
  QLabel* lbAssignCaption(int index) const { return flbAssignCaption[std::size_t(index)]; }
  // The index runs from 0 to 3, unlike seDistance, whose numbers start at 1. The array access does
  // no bounds check.
  QLabel* lbAssignFigure(int index) const { return flbAssignFigure[std::size_t(index)]; }
  QAbstractButton* btnUnassignSave() const { return fbtnUnassignSave; }
  QAbstractButton* btnUnassignCopy() const { return fbtnUnassignCopy; }
  QAbstractButton* btnAssignSave() const { return fbtnAssignSave; }
  QAbstractButton* btnAssignCopy() const { return fbtnAssignCopy; }

  void UpdateNextButton();
  void StoreSettings();
  // "N of M (P%)"; the percentage "-" without a whole.
  static QString SummaryFigure(int n, int m);

protected:
  // Qt calls this for objects on which the form was installed as an event filter. Returning true
  // stops the event there; returning false lets the watched object handle it.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetCaptions();
  void InitializeControls();
  void ShowTaskPages();
  void ShowThresholds();
  void TaskChanged();
  void PageEntered(int index);
  void EnterUnassignSummary();
  void EnterAssignSummary();
  // Works on a report the caller owns. Being const, it can change the report but not the form's
  // own members.
  void ConfigureReport(reports::TPersonnelTableReport& report) const;
  void UnassignReport(bool save);
  void AssignReport(bool save);
  void DoFinish();
  void SetDistance(QDoubleSpinBox* field, double miles, const QString& prefix);
  double DistanceOf(const QDoubleSpinBox* field) const;
  bool PageHasChoice(const TWizardPage* page) const;
  bool Miles() const;

  // These four start as null because the constructor gets only a parent widget. Code that can run
  // before Prepare must not dereference them.
  TSalesForceAlignment* fAlignment = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  TPreferences* fPreferences = nullptr;
  TAssignPersonnel* fAssignPersonnel = nullptr;

  // From here on the plain widget pointers have no initializer, so the constructor has to set each
  // one before an accessor or handler reads it. Only the arrays start out as null.
  TWizardPage* fwpTask;
  TWizardPage* fwpUnassign;
  TWizardPage* fwpUnassignSummary;
  TWizardPage* fwpAssignPriority;
  TWizardPage* fwpAssignCloseByCriteria;
  TWizardPage* fwpAssignTiebreakCriteria;
  TWizardPage* fwpAssignSummary;

  // A button group is exclusive by default, so checking one radio button unchecks the others of
  // its group and leaves the other groups alone.
  QButtonGroup* fTaskGroup;
  QButtonGroup* fUnassignGroup;
  QButtonGroup* fPriorityGroup;
  QButtonGroup* fCloseByGroup;
  QButtonGroup* fTiebreakGroup;
  QRadioButton* frbUnassignReps;
  QRadioButton* frbAssignReps;
  QRadioButton* frbUnassignAll;
  QRadioButton* frbUnassignNotLivingIn;
  QRadioButton* frbUnassignLowPerformance;
  QRadioButton* frbUnassignOutsideLowPerformance;
  QRadioButton* frbLivesInPriority;
  QRadioButton* frbCloseCompetes;
  QRadioButton* frbDistanceToEdge;
  QRadioButton* frbDistanceToCenter;
  QRadioButton* frbEdgeAndCenter;
  QRadioButton* frbEdgeOrCenter;
  QRadioButton* frbTiebreakEdge;
  QRadioButton* frbTiebreakCenter;
  QRadioButton* frbTiebreakPerformanceEdgeCenter;
  QRadioButton* frbTiebreakPerformanceCenter;
  // Slots 0 to 7 hold the fields numbered 1 to 8 outside: seDistance(3) reads slot 2. A number of
  // 0 would become index -1, which wraps to a huge unsigned value, so callers must stay within 1
  // to 8.
  std::array<QDoubleSpinBox*, 8> fseDistance{};
  QDoubleSpinBox* fsePerformance1;
  QDoubleSpinBox* fsePerformance2;
  // Captions shown with the thresholds.
  QLabel* flbDistance1;
  QLabel* flbPerformance1;
  QLabel* flbDistance2;
  QLabel* flbPerformance2;
  QLabel* flbEdge3;
  QLabel* flbCenter4;
  QLabel* flbEdge5;
  QLabel* flbCenter6;
  QLabel* flbLivesInNote;
  QLabel* flbCloseCompetesNote;
  QLabel* flbUnassignSummary1;
  QLabel* flbUnassignSummary2;
  std::array<QLabel*, 4> flbAssignCaption{};
  std::array<QLabel*, 4> flbAssignFigure{};
  QAbstractButton* fbtnUnassignSave;
  QAbstractButton* fbtnUnassignCopy;
  QAbstractButton* fbtnAssignSave;
  QAbstractButton* fbtnAssignCopy;
};
