#pragma once
// The rules every window with captioned edit controls shares: the required-field check before
// a save and the insert-only control flag applied on each state change of a data source.
// Controls are visited in creation order (TPnDbControl::CreationNo), whatever their parents.
#include "controls/ui/uPnDbEdit.h"
#include <vector>

class QWidget;

// The captioned edit controls (TPnDbEdit and descendants) inside window bound to source, in
// creation order.
std::vector<TPnDbEdit*> BoundEditControls(QWidget* window, const TDataSource* source);

// For the first required control whose text is empty: shows "[" + caption + "] Field cannot be
// empty", brings the pages holding it to front, focuses it and returns false. True otherwise.
bool ValidateRequiredFields(QWidget* window, const TDataSource* source);
inline bool ValidateRequiredFields(const TDataSource* source, QWidget* window) {
    return ValidateRequiredFields(window, source);
}

// CTRLFLAG 1: visible only while source is inserting; 2: editable only while inserting.
void ApplyCtrlFlags(QWidget* window, const TDataSource* source);
inline void ApplyCtrlFlags(const TDataSource* source, QWidget* window) { ApplyCtrlFlags(window, source); }

// Makes every page (tab or stacked page) on the way from window down to w the current one.
void BringPagesToFront(QWidget* w);
