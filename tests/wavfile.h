#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Sounds for tests that play into ALSA's file sink: a mono 16-bit WAV at
// 8 kHz of count repetitions of one sample value, and the raw samples playing
// it writes, so that the output tells which file was played.
namespace WavFile {

QByteArray rawSamples(quint16 value, int count = 800);
QByteArray wav(quint16 value, int count = 800);

// An ALSA configuration (an .asoundrc) whose default device writes every
// sound played, decoded, to outputFile.
QByteArray alsaFileSink(const QString &outputFile);

// Makes home the process's HOME, with an ALSA configuration that writes every
// sound played, decoded, to outputFile. ALSA reads it on the first play, so
// call it before anything in the process plays.
void routeAlsaToFile(const QString &home, const QString &outputFile);

} // namespace WavFile
