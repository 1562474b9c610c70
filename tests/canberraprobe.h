#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

class QThread;
struct ca_context;

// What the code under test asks of libcanberra, for a test executable linked
// with --wrap for ca_context_create, ca_context_change_props, ca_proplist_sets,
// ca_context_play_full and ca_context_destroy. Every call still reaches the
// real libcanberra unless the probe was told to fail it; with no probe alive,
// the wrappers only forward.
struct CanberraProbe {
    using Properties = QList<QPair<QByteArray, QByteArray>>;

    struct PlayRequest {
        ca_context *context;
        quint32 id;
        Properties properties;
        bool hasCallback;
        bool hasUserData;
        int result;
        // The thread that asked.
        QThread *thread;
    };

    CanberraProbe();
    ~CanberraProbe();
    CanberraProbe(const CanberraProbe &) = delete;
    CanberraProbe &operator=(const CanberraProbe &) = delete;

    static CanberraProbe *current();
    // Whether this process has made a context already; the sound channel
    // keeps its one for the process, so a test of a fresh one needs a
    // process of its own.
    static bool contextMadeBefore();

    // A libcanberra error code to return instead of calling through; 0 calls through.
    int createFailure = 0;
    int changePropsFailure = 0;

    int createAttempts = 0;
    QList<ca_context *> created;
    QList<QPair<ca_context *, Properties>> changedProperties;
    QList<PlayRequest> plays;
    QList<ca_context *> destroyed;
    // Properties set on lists that have not been played yet, per list.
    QList<QPair<const void *, Properties>> pending;
};
