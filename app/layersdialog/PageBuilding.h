/*
 * Gives the dialog pages a two-column grid and small helpers that create controls and load values
 * into them. The New functions return controls without a parent, which belong to the caller until
 * Whole or Row hands them to the page. Both methods and AddLayout share one row counter, so the
 * order of calls is the order on screen. ShowFont, ShowValue and ShowChecked block the control's
 * signals while loading, so its change handlers don't take a load for a user's edit.
 */
#pragma once
// Building and loading the controls of the layers dialog's pages.
#include <QCheckBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <vector>

#include "app/layersdialog/ZoomControls.h"
#include "widgets/ColorSelector.h"
#include "widgets/RangeSlider.h"

// A page's controls in a grid of caption and control rows.
class TPageLayout {
public:
  explicit TPageLayout(QWidget* page) : fPage(page), fGrid(new QGridLayout)
  {
    // The page must not have a layout yet, as Qt refuses a second one.
    auto* outer = new QVBoxLayout(page);
    outer->addLayout(fGrid);
    // The stretch takes the spare height, which keeps the rows packed at the top.
    outer->addStretch(1);
    fGrid->setColumnStretch(1, 1);
  }
  // A control on a row of its own, spanning both columns.
  template <class T> T* Whole(T* widget)
  {
    widget->setParent(fPage);
    fGrid->addWidget(widget, fRow++, 0, 1, 2);
    return widget;
  }
  // A captioned control; the caption is returned through caption.
  template <class T> T* Row(const QString& text, T* widget, QLabel** caption = nullptr)
  {
    auto* label = new QLabel(text, fPage);
    widget->setParent(fPage);
    fGrid->addWidget(label, fRow, 0);
    // The counter moves on only here, so that caption and control share a row.
    fGrid->addWidget(widget, fRow++, 1);
    if (caption)
      *caption = label;
    fLast.push_back(label);
    return widget;
  }
  void AddLayout(QLayout* layout) { fGrid->addLayout(layout, fRow++, 0, 1, 2); }
  // Captions in the order of the Row calls; Whole and AddLayout add nothing here.
  std::vector<QWidget*> fLast;

private:
  QWidget* fPage;
  QGridLayout* fGrid;
  int fRow = 0;
};

inline QCheckBox* NewCheck(const QString& text, const char* name)
{
  auto* box = new QCheckBox(text);
  box->setObjectName(name);
  return box;
}

inline QSpinBox* NewSpin(const char* name, int minimum, int maximum, const QString& unit)
{
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  spin->setSuffix(" " + unit);
  return spin;
}

inline TRangeSlider* NewRange(const char* name)
{
  auto* slider = new TRangeSlider;
  slider->setObjectName(name);
  return slider;
}

inline QSlider* NewTrackBar(const char* name)
{
  auto* bar = new QSlider(Qt::Horizontal);
  bar->setObjectName(name);
  bar->setRange(0, kTopZoomPosition);
  bar->setTickPosition(QSlider::TicksBelow);
  return bar;
}

inline QFontComboBox* NewFontList(const char* name)
{
  auto* list = new QFontComboBox;
  list->setObjectName(name);
  return list;
}

template <class T> T* Named(T* widget, const char* name)
{
  widget->setObjectName(name);
  return widget;
}

// Shows a font name, also one that is not installed.
inline void ShowFont(QFontComboBox& list, const QString& name)
{
  const QSignalBlocker blocker(list);
  list.setCurrentFont(QFont(name));
  // Must follow setCurrentFont, which can put another family's name in the edit field.
  list.setEditText(name);
}

inline void ShowColor(TColorSelector& selector, TColor color) { selector.SetColor(ColorToQColor(color)); }

// Qt's spin boxes and sliders clamp to their range, silently here: 20 in a spin box of 1 to 10
// shows as 10. Set the range first.
template <class T> void ShowValue(T& control, int value)
{
  const QSignalBlocker blocker(control);
  control.setValue(value);
}

inline void ShowChecked(QCheckBox& box, bool checked)
{
  const QSignalBlocker blocker(box);
  box.setChecked(checked);
}

// The pointers are not checked, so the list must hold no null.
inline void SetEnabled(const std::vector<QWidget*>& widgets, bool enabled)
{
  for (QWidget* widget : widgets)
    widget->setEnabled(enabled);
}


// Widgets need a parent before being shown, or each opens as a window of its own.
inline void SetVisible(const std::vector<QWidget*>& widgets, bool visible)
{
  for (QWidget* widget : widgets)
    widget->setVisible(visible);
}
