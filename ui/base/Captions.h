#pragma once

#include <QList>
#include <QString>

class QObject;
class QWidget;
class TLangFile;

// The caption rule of the language file for a form: section = the form's object name; key
// "Caption" for the window title; one key per captioned child named like the child (labels,
// buttons, group boxes, actions, panels), with the child's current text as the default. Text
// fields, gauges and pictures take no key, and nor do unnamed children or the children of a
// control that marks them as its own (OwnsChildCaptions). lang defaults to gLangIni; without
// language data nothing changes. The file itself is only read.
void LoadCaptions(QWidget* form, const TLangFile* lang = nullptr);
// Writes the form's current captions under the same keys into the memory copy of the
// language data, only when the data has no section of the form's name.
void SaveCaptions(const QWidget* form, TLangFile* lang = nullptr);

// A control whose children are its own parts (not the form's) sets this property to true.
inline constexpr char OwnsChildCaptions[] = "ownsChildCaptions";

// A caption that a form keeps under a key of its own choosing (a form that names only some of
// its captions in the language file): the object's text property.
struct TCaptionKey {
    const char* Key;
    QObject* Object;
    const char* Property;
};
// Each key of the section replaces its object's text, the current text being the default.
void LoadCaptionKeys(const QString& section, const QList<TCaptionKey>& keys,
                     const TLangFile* lang = nullptr);
// Writes the current texts under their keys into the memory copy of the language data, only
// when the data has no section of that name.
void SaveCaptionKeys(const QString& section, const QList<TCaptionKey>& keys,
                     TLangFile* lang = nullptr);
