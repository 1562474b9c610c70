#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sounds for tests that play into ALSA's file sink: a mono 16-bit WAV at
// 8 kHz of one repeated sample value, and the raw samples playing it writes,
// so that the output tells which file was played.
namespace WavFile {

QByteArray rawSamples(quint16 value, int count = 800);
QByteArray wav(quint16 value);

} // namespace WavFile
