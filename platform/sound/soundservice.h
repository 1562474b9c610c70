#pragma once

class QString;

// The process's one sound channel for notifications: plays a "Sound" text
// (see resolveSoundFile) on a thread of its own, so that neither the file
// lookup nor libcanberra's set-up ever holds up the caller. Requests are
// played in the order given, through one libcanberra context for the whole
// process; failures are warnings in the category "brell.sound".
namespace SoundService {

// Call from the GUI thread.
void play(const QString &soundText);

} // namespace SoundService
