#pragma once
// Typing into the captioned controls and picking from a lookup pop-up, as a user would.
#include <QString>
#include <QStringList>

class QMenu;
class TPnDbEdit;
class TPnDbMemo;
class TPnFkey;

namespace ui_input {
// Replaces the control's text by typing; an empty text deletes it.
void type(TPnDbEdit* c, const QString& text);
void typeMemo(TPnDbMemo* c, const QString& text);
// Picks the lookup row found by search through the control's pop-up (the first character opens it).
void pick(TPnFkey* fk, const QString& search);
// The captions of a menu's entries as the user reads them, separators left out.
QStringList menuTexts(const QMenu* menu);
}  // namespace ui_input
