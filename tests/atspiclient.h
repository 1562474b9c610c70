#pragma once

#include "childprocess.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The desktop's accessibility bus for tests, and a client on it that finds
// and works widgets as an assistive technology would: by role and name.
//
// start() runs at-spi-bus-launcher on the process's session bus (put the
// process on a PrivateBus first) with its socket in a folder of its own; it
// ends with the object. Start the Qt programs under test first and wait for
// their windows: Qt 5 joins the accessibility bus reliably only when the bus
// appears after it.
class AtSpiClient
{
public:
    // One accessible object: the bus name of its program and its path.
    struct Node
    {
        QString service;
        QDBusObjectPath path;
        bool isValid() const
        {
            return !service.isEmpty();
        }
    };

    // The states asked about, by their place in the state set.
    enum State {
        Checked = 4,
        Pressed = 20,
    };

    AtSpiClient() = default;
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient &) = delete;
    AtSpiClient &operator=(const AtSpiClient &) = delete;

    bool start();
    QString errorString() const;

    // The programs the registry knows.
    QList<Node> applications() const;
    // The registered program of that name (its application name), or an invalid node.
    Node application(const QString &name) const;

    QString name(const Node &node) const;
    // What a screen reader reads after the name.
    QString description(const Node &node) const;
    QString roleName(const Node &node) const;
    QList<Node> children(const Node &node) const;
    bool hasState(const Node &node, State state) const;
    // The names of the objects that label node (its "labelled by" relation).
    QStringList labels(const Node &node) const;
    // The first object below node, depth first, with that role ("check box",
    // "push button", "list item", ...) and name.
    Node find(const Node &node, const QString &role, const QString &name) const;
    // Carries out the object's action of that name ("Toggle", "Press");
    // false when it has none or the call fails. Qt presses a button a moment
    // later: it shows Pressed until then.
    bool doAction(const Node &node, const QString &action) const;

private:
    QString textProperty(const Node &node, const QString &property) const;
    QDBusMessage call(const Node &node, const QString &interface, const QString &method,
        const QVariantList &arguments = {}) const;

    QTemporaryDir m_runtime;
    ChildProcess m_launcher;
    QString m_connectionName;
    QString m_error;
    QByteArray m_savedRuntime;
};
