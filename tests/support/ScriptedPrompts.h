#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "QtPrinters.h"
#include "uUtils.h"

// Prompts for tests: every question is recorded as a line ("error: text", "yesno: text",
// "yesnocancel: text", "warning: text", "information: text", "open: title|filter|folder|name",
// "save: ..."), and answered from a queue of expected questions in order. A question of another
// kind than the next expected one, or one asked when nothing is expected, fails the test; so
// does an expected question left unasked when the object goes. Installs itself for its lifetime.
class ScriptedPrompts : public IPrompts {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // The next question and its answer.
    void expectError();
    void expectWarning();
    void expectInformation();
    void expectYesNo(bool answer);
    void expectYesNoCancel(TPromptAnswer answer);
    // The path the dialog answers; the empty text is a cancelled dialog. filterIndex: the
    // filter entry the dialog had selected (1-based; 0: it does not say).
    void expectOpenFile(const QString& path, int filterIndex = 0);
    void expectSaveFile(const QString& path, int filterIndex = 0);

    // Messages for which no question is queued are only recorded (errors, warnings and
    // information, never questions).
    void allowMessages(bool allow) { m_allowMessages = allow; }

    int pending() const { return int(m_queue.size()); }

    void showError(const QString& message) override;
    bool confirmYesNo(const QString& message) override;
    TPromptAnswer askYesNoCancel(const QString& message) override;
    void showWarning(const QString& message) override;
    void showInformation(const QString& message) override;
    QString openFileName(const TFileQuestion& question) override;
    QString saveFileName(const TFileQuestion& question) override;
    TFileChoice openFile(const TFileQuestion& question) override;
    TFileChoice saveFile(const TFileQuestion& question) override;

    QStringList asked;
    // The last file question, as it was asked.
    TFileQuestion lastFileQuestion;

private:
    struct Expected {
        QString kind;
        TPromptAnswer answer = paCancel;
        QString path;
        int filterIndex = 0;
    };

    // Records the question and takes the next expected one; a mismatch fails the test and
    // answers as if nobody were there.
    Expected take(const QString& kind, const QString& text, bool isMessage);

    QList<Expected> m_queue;
    bool m_allowMessages = false;
    IPrompts* m_previous = nullptr;
};
