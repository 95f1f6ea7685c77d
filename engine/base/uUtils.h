#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "Value.h"

class QIODevice;
class QObject;

// Free-standing helpers the engine and the pages share.

// Sizes bytes to max(stream size, minLen), zero-filled, and reads the whole stream into its
// front. The stream is left at its end.
void StreamToBytes(QIODevice& stream, int minLen, QByteArray& bytes);
// The same from a file; a missing or unreadable file throws KelvorError with the system text.
void FileToBytes(const QString& fileName, int minLen, QByteArray& bytes);
// 0 when A < 1, else A / B rounded up. B must be at least 1 (B == 0 throws KelvorError).
int DivCeil(int A, int B);
bool IntToBool(int value);
int BoolToByte(bool value);
// True when the object has a property (not a signal) of that name, ASCII case ignored.
bool HasProperty(const QObject* object, const QString& name);
// Eight random digits 0..8 and a check digit.
void RandomCheckCode(QString& code);
// The nine-digit code for eight drawn digits (left to right): the digits and their check
// digit. Empty when the text is not eight digits.
QString CheckCodeFromDigits(const QString& eightDigits);
// 0..99 -> one packed-BCD byte, anything else 0.
quint8 IntToBCDByte(int value);
// True when every character is '0'..'9' (also for the empty text).
bool IsAllDigits(const QString& text);

// Fills "%s" and "%d" of pattern with args in order ("%%" is a percent sign). Other
// characters are copied as they are; a missing argument leaves its placeholder empty.
QString FormatText(const QString& pattern, const QList<Value>& args);
// The placeholders of a pattern in order, e.g. "sd" for "%s ... %d".
QString PlaceholderKinds(const QString& pattern);

// The folder of the running executable, without a trailing slash.
QString ProgramFolder();

// Message boxes go through this interface: the user interface shows real ones, tests script
// the answers.
class IPrompts {
public:
    virtual ~IPrompts() = default;
    virtual void showError(const QString& message) = 0;
    virtual bool confirmYesNo(const QString& message) = 0;
};
// Sets the prompts in use (nullptr: errors go to standard error, questions answer No).
void SetPrompts(IPrompts* prompts);
IPrompts* Prompts();

void ShowError(const QString& message);
bool ConfirmYesNo(const QString& message);
