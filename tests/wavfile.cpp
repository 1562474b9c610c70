/*
 * Builds the sound bytes and the ALSA setting that let a test compare what was played, with wav()
 * putting a header before the output of rawSamples() so that both hold the same samples.
 */
#include "wavfile.h"

#include "xdgsandbox.h"

#include <QDataStream>
#include <QFile>

QByteArray WavFile::rawSamples(quint16 value, int count)
{
    QByteArray raw;
    for (int i = 0; i < count; ++i) {
        raw.append(char(value & 0xff));
        raw.append(char(value >> 8));
    }
    return raw;
}

QByteArray WavFile::wav(quint16 value, int count)
{
    const QByteArray data = rawSamples(value, count);
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data header make 36, so 800 samples give 1636.
    out << quint32(36 + data.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(data.size());
    out.writeRawData(data.constData(), data.size());
    return file;
}

QByteArray WavFile::alsaFileSink(const QString &outputFile)
{
    return "pcm.!default { type file; slave.pcm \"null\"; file \"" + QFile::encodeName(outputFile)
           + "\"; format \"raw\" }\n";
}

void WavFile::routeAlsaToFile(const QString &home, const QString &outputFile)
{
    XdgSandbox::writeFile(home + QStringLiteral("/.asoundrc"), alsaFileSink(outputFile));
    qputenv("HOME", QFile::encodeName(home));
}
