#pragma once

class QLoggingCategory;
class QString;

// The process's one sound channel: plays "Sound" texts (see resolveSoundFile)
// on a thread of its own, through one libcanberra context for the whole
// process, so that neither the file lookup, libcanberra's set-up nor a sound
// output that hangs ever holds up the caller. Requests are played in the
// order given; failures are warnings in the category the request names.
//
// At most MaxPending requests wait behind the one playing: a newer request
// pushes out the oldest waiting one, so a burst never builds up a backlog of
// sounds that would play on for minutes. At the application's end, waiting
// requests are dropped and the one playing gets about a second to finish;
// then the program goes on without it.
namespace SoundService {

const int MaxPending = 3;

// The category of notifications' sounds, "brell.sound".
const QLoggingCategory &category();

// Call from the GUI thread: the application's name and icon are read here.
void play(const QString &soundText, const QLoggingCategory &(*category)() = SoundService::category);

// Whether every request made so far has been handed to libcanberra within
// timeoutMs milliseconds.
bool waitForIdle(int timeoutMs);

// Whether every request made so far has been played to its end (or has
// failed) within timeoutMs milliseconds: for a program that must not cut its
// sounds short by ending. The end itself gives them only about a second.
bool waitUntilPlayed(int timeoutMs);

} // namespace SoundService
