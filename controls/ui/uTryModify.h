#pragma once
// How every data control writes what the user did into its field.
#include "data/uDataLink.h"
#include <QVariant>

// Writes v through link; a handler's refusal is silent, any other error is shown. False when
// the field was not written (the control then shows the field again).
bool TryModify(TFieldDataLink* link, const QVariant& v);
