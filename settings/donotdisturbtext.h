#pragma once

#include <donotdisturb.h>

// The one line that says whether Do not disturb is on, until when and why,
// in the user's language: the window's state line and the command's result,
// so that both say the same.
QString doNotDisturbStateText(const DoNotDisturb::State &state, const QDateTime &now);

// The command's line: "Do not disturb: on" or "Do not disturb: off" in every
// language, so that scripts can match it, then until when and why in the
// user's language.
QString doNotDisturbStatusLine(const DoNotDisturb::State &state, const QDateTime &now);
