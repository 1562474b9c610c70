#pragma once

#include <QObject>

// Closes the program's windows when it is told to end (SIGTERM, which an
// ending session sends) or interrupted (SIGINT, Ctrl+C in its terminal), as
// the user closing them would: the program then ends the way it always does,
// within the limits its exit keeps for the bus, sounds and speech. A second
// signal ends it at once.
//
// One per program, made after the application object.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    static void handle(int signal);
    void closeWindows();

    // The handler writes a byte to the one end; the event loop reads it from the other.
    int m_pipe[2] = { -1, -1 };
};
