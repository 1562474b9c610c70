#pragma once

#include <donotdisturb.h>

// The one line that says whether Do not disturb is on, until when and why,
// in the user's language: the window's state line and the command's result,
// so that both say the same.
QString doNotDisturbStateText(const DoNotDisturb::State &state, const QDateTime &now);
