#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A failure that ends the running handler; its message is exactly the text
// the error display shows (before the display's period rule).
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message) : std::runtime_error(message.toStdString()) {}
    explicit Failure(const QByteArray &message) : std::runtime_error(message.toStdString()) {}

    // The message as text for display.
    QString message() const { return QString::fromUtf8(what()); }

    // "Cannot open file %s"
    static Failure cannotOpenFile(const QString &name) { return Failure(QStringLiteral("Cannot open file %1").arg(name)); }
    // "Cannot create file %s"
    static Failure cannotCreateFile(const QString &name) { return Failure(QStringLiteral("Cannot create file %1").arg(name)); }
    // "List index out of bounds (%d)"
    static Failure listIndexOutOfBounds(qint64 index) { return Failure(QStringLiteral("List index out of bounds (%1)").arg(index)); }
    // "'%s' is not a valid integer value"
    static Failure notAnInteger(const QString &text) { return Failure(QStringLiteral("'%1' is not a valid integer value").arg(text)); }
    // "Stream write error"
    static Failure streamWriteError() { return Failure(QStringLiteral("Stream write error")); }
    // "Failed to Load Stream"
    static Failure failedToLoadStream() { return Failure(QStringLiteral("Failed to Load Stream")); }
    // "Failed to Save Stream"
    static Failure failedToSaveStream() { return Failure(QStringLiteral("Failed to Save Stream")); }
};
