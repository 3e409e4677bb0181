#pragma once
// Between the behaviour layer's UTF-8 texts and paths and Qt's strings.

#include <QFile>
#include <QString>

#include <string>

inline QString Words(const std::string& text) { return QString::fromStdString(text); }
inline std::string Utf8(const QString& text) { return text.toStdString(); }
// A path as the core and the system take it, and back.
inline std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
inline QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
