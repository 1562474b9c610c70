#pragma once

#include "tiding.h"

#include <donotdisturb.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class Prefstore;
class PrefstoreGroup;

// What the user chose for one event of an application, as a notification
// carries it out.
struct TidingEventSettings {
    // How the server is to treat the popup, as its "urgency" hint says it.
    enum class Urgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };

    bool hasAction(const QString &action) const;

    // The event's "Name"; empty when the files give none.
    QString title;
    // The "Action" value split at "|"; an event that no file declares has
    // the popup alone.
    QStringList actions;
    QString sound;
    QString logfile;
    QString execute;
    // What to speak, for the speech action.
    QString tts;
    // The event's "Urgency" and "Category" from the description file (the
    // category only when it is a valid name, else empty).
    Urgency urgency = Urgency::Normal;
    QString category;
    // Do not disturb left out actions that were chosen: the event goes on
    // the list of missed ones.
    bool heldBack = false;
};

// The settings of the applications whose events this process sends: the
// user's <application>.brellrc over the installed description files, read
// once per application and kept until a reload notice names that
// application; and the desktop-wide brellrc (Do not disturb), kept until
// its own notice. One per process; it lives as long as the application object.
class TidingSettings : public QObject
{
    Q_OBJECT

public:
    static TidingSettings *instance();
    ~TidingSettings() override;

    // Read from the first context pair whose group
    // "Event/<id>/<name>/<value>" sets any of the action keys, each key it
    // does not set from "Event/<id>"; without such a context from "Event/<id>".
    // During Do not disturb, the actions that would disturb (sound, popup,
    // taskbar mark, speech) are left out; the log line and the command stay.
    // An application that interrupts Do not disturb keeps them all, and so
    // does a critical event, unless the user allows none.
    // With choices, those stand for the saved ones of a declared event.
    TidingEventSettings eventSettings(const QString &application, const QString &eventId,
        const Tiding::ContextList &contexts, const TidingChoices *choices = nullptr);
    // Whether the user lets application notify at all.
    bool isApplicationEnabled(const QString &application);
    // Whether application's popups may show the message's text.
    bool showsMessageText(const QString &application);

Q_SIGNALS:
    // A reload notice has been handled: what was kept of application is gone.
    void reloadNoticed(const QString &application);
    // The desktop-wide notice has been handled.
    void desktopReloadNoticed();

private Q_SLOTS:
    void slotReparseConfiguration(const QString &application);
    void slotReparseDesktopConfiguration();

private:
    TidingSettings();
    // What the description file says of the event's kind.
    struct EventKind
    {
        TidingEventSettings::Urgency urgency = TidingEventSettings::Urgency::Normal;
        QString category;
    };

    Prefstore *store(const QString &application);
    // Read once per reading of the files, which also keeps its warnings to one.
    EventKind eventKind(const QString &application, const QString &eventId, const PrefstoreGroup &group);
    void warnUndeclared(const QString &application, const QString &eventId);
    // Read again after the desktop-wide notice only, judged at each event.
    void holdBackDuringDoNotDisturb(const QString &application, TidingEventSettings *settings);

    std::map<QString, std::unique_ptr<Prefstore>> m_stores;
    // By application, then event; dropped with the application's store.
    std::map<QString, QHash<QString, EventKind>> m_eventKinds;
    std::unique_ptr<Prefstore> m_desktop;
    DoNotDisturb::Settings m_doNotDisturb;
    QSet<QString> m_undeclaredWarned;
};
