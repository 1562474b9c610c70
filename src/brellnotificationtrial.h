#pragma once

#include "brellnotification.h"

#include <tiding.h>

// The configuration widget's Test: application's event eventId sent once
// through the public sender, with choices in place of the saved ones, as
// delivery would carry the event out once they are saved. The notification
// ends itself, as BrellNotification::event()'s does.
BrellNotification *brellSendTrial(const QString &application, const QString &eventId,
    const BrellNotification::ContextList &contexts, const TidingChoices &choices, const QString &text,
    QWidget *widget);
