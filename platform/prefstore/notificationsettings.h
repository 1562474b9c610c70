#pragma once

#include <QString>

#include <memory>

class Prefstore;

// An application's notification settings: the user's <application>.brellrc in
// the generic configuration folder, over the description files installed as
// tidings5/<application>.brellrc in the generic data folders. The
// configuration dialog and delivery both read them this one way.
std::unique_ptr<Prefstore> openNotificationSettings(const QString &application);
