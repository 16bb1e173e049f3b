#pragma once

#include <QByteArrayView>
#include <QString>
#include <string>

namespace quilvane {

// Why a file could not be written at path, in the system's words ("No such
// file or directory"), or empty when it can be: the folder must exist and take
// new files, and a file already there must be writable. Nothing is created.
std::string WriteProblem(const std::string& path);

// Replaces the file at path with bytes, whole or not at all: they go to a new
// file beside it that takes the name only once every byte is written, so that
// a reader never sees part of them and a failure leaves the old file as it
// was (or no file). A device or pipe already at path is written in place.
// The path is used as its bytes, whatever their encoding. Empty when done,
// otherwise the system's reason ("No space left on device").
std::string WriteWholeFile(const std::string& path, QByteArrayView bytes);

// The bytes that name a file chosen in a dialog, for WriteWholeFile.
std::string LocalFileName(const QString& name);

}  // namespace quilvane
