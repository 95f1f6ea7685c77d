/*
 * Answers the program's prompts in tests from a queue of expected questions. Each expect call
 * appends an entry, and every show, confirm, ask and file call goes through take, which logs the
 * question in asked and pops the front of the queue when its kind matches. Construction saves the
 * prompts in use and installs this object; destruction puts them back and fails once for each
 * entry left.
 */
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace {

// These kind names serve both as the tags of queue entries and as the prefix of each line in
// asked.
const QString kError = QStringLiteral("error");
const QString kWarning = QStringLiteral("warning");
const QString kInformation = QStringLiteral("information");
const QString kYesNo = QStringLiteral("yesno");
const QString kYesNoCancel = QStringLiteral("yesnocancel");
const QString kOpen = QStringLiteral("open");
const QString kSave = QStringLiteral("save");

// Joins title, filter, folder and file name with '|', so an empty field still keeps its place in
// the recorded line.
QString fileQuestionText(const TFileQuestion& q) {
    return QStringList{q.Title, q.Filter, q.Folder, q.FileName}.join(QLatin1Char('|'));
}

}  // namespace

ScriptedPrompts::ScriptedPrompts() : m_previous(Prompts()) {
    SetPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    // The previous prompts come back only while this object is still the one installed, so a later
    // instance that is still alive is not displaced.
    if (Prompts() == this) SetPrompts(m_previous);
    for (const Expected& e : m_queue)
        ADD_FAILURE() << "expected question never asked: " << e.kind.toStdString();
}

void ScriptedPrompts::expectError() {
    m_queue.append({kError, paYes, {}});
}

void ScriptedPrompts::expectWarning() {
    m_queue.append({kWarning, paYes, {}});
}

void ScriptedPrompts::expectInformation() {
    m_queue.append({kInformation, paYes, {}});
}

void ScriptedPrompts::expectYesNo(bool answer) {
    m_queue.append({kYesNo, answer ? paYes : paNo, {}});
}

void ScriptedPrompts::expectYesNoCancel(TPromptAnswer answer) {
    m_queue.append({kYesNoCancel, answer, {}});
}

void ScriptedPrompts::expectOpenFile(const QString& path, int filterIndex) {
    m_queue.append({kOpen, paYes, path, filterIndex});
}

void ScriptedPrompts::expectSaveFile(const QString& path, int filterIndex) {
    m_queue.append({kSave, paYes, path, filterIndex});
}

ScriptedPrompts::Expected ScriptedPrompts::take(const QString& kind, const QString& text,
                                                bool isMessage) {
    asked.append(kind + QStringLiteral(": ") + text);
    // Only the front entry is ever compared, so a matching entry further back is not found. On a
    // mismatch the front entry stays queued for the next call.
    if (!m_queue.isEmpty() && m_queue.first().kind == kind) return m_queue.takeFirst();
    if (!(isMessage && m_allowMessages)) {
        ADD_FAILURE() << "unexpected question " << kind.toStdString() << ": " << text.toStdString()
                      << " (next expected: "
                      << (m_queue.isEmpty() ? std::string("none")
                                            : m_queue.first().kind.toStdString())
                      << ")";
    }
    // An unexpected question gets cancel, an empty path and filter 0. A file dialog therefore
    // reads as cancelled, and confirmYesNo gives false.
    return {kind, paCancel, {}, 0};
}

void ScriptedPrompts::showError(const QString& message) {
    take(kError, message, true);
}

void ScriptedPrompts::showWarning(const QString& message) {
    take(kWarning, message, true);
}

void ScriptedPrompts::showInformation(const QString& message) {
    take(kInformation, message, true);
}

bool ScriptedPrompts::confirmYesNo(const QString& message) {
    return take(kYesNo, message, false).answer == paYes;
}

TPromptAnswer ScriptedPrompts::askYesNoCancel(const QString& message) {
    return take(kYesNoCancel, message, false).answer;
}

QString ScriptedPrompts::openFileName(const TFileQuestion& question) {
    return openFile(question).FileName;
}

QString ScriptedPrompts::saveFileName(const TFileQuestion& question) {
    return saveFile(question).FileName;
}

TFileChoice ScriptedPrompts::openFile(const TFileQuestion& question) {
    // This is stored before take, so it holds the question even when take fails the test.
    lastFileQuestion = question;
    const Expected e = take(kOpen, fileQuestionText(question), false);
    return {e.path, e.filterIndex};
}

TFileChoice ScriptedPrompts::saveFile(const TFileQuestion& question) {
    lastFileQuestion = question;
    const Expected e = take(kSave, fileQuestionText(question), false);
    return {e.path, e.filterIndex};
}
