#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The compound file container of .xls workbooks: a small file system of 512-byte (version 3)
// or 4096-byte (version 4) sectors with a sector allocation table and a directory.
namespace CompoundFile {

// Builds a version 3 file whose root holds one stream. A stream shorter than the mini
// stream cut-off (4096 bytes) is padded with zeros: this writer keeps no mini stream.
QByteArray build(const QString& streamName, const QByteArray& stream);
// The same file in three pieces, for a stream too large to copy once more: what comes before
// a stream of streamSize bytes, then the stream, then these zeros.
QByteArray buildHead(const QString& streamName, qsizetype streamSize);
QByteArray padding(qsizetype streamSize);

// Finds the first stream whose name matches one of names (case-insensitive) and returns its
// bytes: every byte of the stream has to be in the file, not every sector whole. A stream in
// sectors that follow each other is the file's own bytes, not copied (hand the file over with
// std::move). False with a text that says what is wrong when the file is no compound file, is
// damaged or holds no such stream.
bool readStream(QByteArray file, const QStringList& names, QByteArray& out, QString& error);

}  // namespace CompoundFile
