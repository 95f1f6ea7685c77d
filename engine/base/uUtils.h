#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// The answer to a question with three buttons.
enum TPromptAnswer { paYes, paNo, paCancel };

// What a file dialog asks: its title, the filter in the form "Description|*.ext|..." (several
// patterns of one entry separated by ';'), and where it starts: a folder, or a suggested file
// (a bare name is taken in the folder).
struct TFileQuestion {
    QString Title;
    QString Filter;
    QString Folder;
    QString FileName;
    // Save questions: whether the dialog itself asks before an existing file is chosen. Off
    // where the caller asks instead, about the name it really writes.
    bool DialogConfirmsOverwrite = true;
    // The kind of file ("AllData", "Exchange", "Logo"): without a Folder the dialog starts in
    // the folder last used for this kind (see FileFolders.h).
    QString Kind = {};
};

// What a file dialog gave: the chosen file, and the 1-based entry of the filter that was
// selected when it closed (0: the dialog does not say).
struct TFileChoice {
    QString FileName;
    int FilterIndex = 0;
};

// Message boxes and file dialogs go through this interface: the user interface shows real
// ones, tests script the answers. The questions added after the first two answer as if no one
// were there (nothing chosen, Cancel), so that an implementation need only give what it asks.
class IPrompts {
public:
    virtual ~IPrompts() = default;
    virtual void showError(const QString& message) = 0;
    virtual bool confirmYesNo(const QString& message) = 0;
    virtual TPromptAnswer askYesNoCancel(const QString& message);
    virtual void showWarning(const QString& message);
    virtual void showInformation(const QString& message);
    // The chosen file's path, or the empty text when the user cancelled.
    virtual QString openFileName(const TFileQuestion& question);
    virtual QString saveFileName(const TFileQuestion& question);
    // The same with the filter entry chosen; here the name alone.
    virtual TFileChoice openFile(const TFileQuestion& question);
    virtual TFileChoice saveFile(const TFileQuestion& question);
};
// Sets the prompts in use (nullptr: messages go to standard error, questions answer No or
// Cancel, file dialogs choose nothing).
void SetPrompts(IPrompts* prompts);
IPrompts* Prompts();

void ShowError(const QString& message);
void ShowWarning(const QString& message);
void ShowInformation(const QString& message);
bool ConfirmYesNo(const QString& message);
// True when the file does not exist, or when the operator agrees to replace it (the question
// names the file with its date and size): for a name the program made (an extension added),
// or a file it writes without a dialog (the SD-card file), which no file dialog asked about.
bool ConfirmReplacingFile(const QString& fileName);
TPromptAnswer AskYesNoCancel(const QString& message);
// A question without a Folder starts in the folder last used for its Kind, else in the
// user's documents folder; the folder of a chosen file is remembered for its Kind.
QString PromptOpenFileName(const TFileQuestion& question);
QString PromptSaveFileName(const TFileQuestion& question);
TFileChoice PromptOpenFile(const TFileQuestion& question);
TFileChoice PromptSaveFile(const TFileQuestion& question);

// One entry of a file filter: its description and its patterns.
struct TFileFilterEntry {
    QString Description;
    QStringList Patterns;
};
// "Excel Files(*.xls)|*.xls|Text|*.txt;*.csv" -> its entries; a description without a pattern
// (an odd count of parts) takes "*". Empty parts are dropped.
QList<TFileFilterEntry> ParseFileFilter(const QString& filter);

// The system's text for an errno value ("No space left on device").
QString SystemErrorText(int code);

// A figure of this process's /proc/self/status in kB ("VmHWM", the peak resident size;
// "VmRSS"), -1 when unknown.
long long ProcessStatusKb(const QByteArray& key);
