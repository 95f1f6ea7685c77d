/*
 * Fills a form's captions from a language file and writes its current captions into one. The
 * form's objectName names the section; the window title uses the key "Caption" and each captioned
 * child uses its objectName. captionedChildren picks named, non-"qt_" children that are not inside
 * a control flagged with OwnsChildCaptions and that carry a caption property. The save functions
 * write nothing when the section already exists. LoadCaptionKeys and SaveCaptionKeys do the same
 * for an explicit list of object, property and key.
 */
#include "Captions.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "uLangStrings.h"

namespace {

const QString FormCaptionKey = QStringLiteral("Caption");

// The controls that have a caption, and the property that holds it. Our own panels publish
// theirs as the "caption" property, which any control may declare.
struct CaptionKind {
    const QMetaObject* meta;
    const char* property;
};

const CaptionKind CaptionKinds[] = {
    {&QLabel::staticMetaObject, "text"},     {&QAbstractButton::staticMetaObject, "text"},
    {&QGroupBox::staticMetaObject, "title"}, {&QAction::staticMetaObject, "text"},
};

const char* const PanelCaptionProperty = "caption";

// Kinds are tried in table order and the first match wins; otherwise a declared "caption" property
// is used. indexOfProperty sees only declared properties, not dynamic ones.
const char* captionProperty(const QObject* object) {
    for (const CaptionKind& kind : CaptionKinds)
        if (kind.meta->cast(const_cast<QObject*>(object))) return kind.property;
    if (object->metaObject()->indexOfProperty(PanelCaptionProperty) >= 0)
        return PanelCaptionProperty;
    return nullptr;
}

// True when a control between the object and the form keeps its children to itself.
bool insideOwnedControl(const QObject* object, const QObject* form) {
    // Stops at the form and never checks the object itself, so a flagged control still gets its
    // own caption while its descendants are left to it.
    for (const QObject* p = object->parent(); p && p != form; p = p->parent())
        if (p->property(OwnsChildCaptions).toBool()) return true;
    return false;
}

// The form's captioned children: (object, caption property).
QList<QPair<QObject*, const char*>> captionedChildren(const QWidget* form) {
    QList<QPair<QObject*, const char*>> children;
    // findChildren searches recursively, so nested controls are included.
    for (QObject* child : form->findChildren<QObject*>()) {
        const QString name = child->objectName();
        // An unnamed object has no key, and the "qt_" prefix skips Qt's internal objects.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        if (insideOwnedControl(child, form)) continue;
        if (const char* property = captionProperty(child)) children.append({child, property});
    }
    return children;
}

}  // namespace

void LoadCaptions(QWidget* form, const TLangFile* lang) {
    const QString section = form->objectName();
    form->setWindowTitle(LoadCaption(section, FormCaptionKey, form->windowTitle(), lang));
    for (const auto& [child, property] : captionedChildren(form)) {
        const QString current = child->property(property).toString();
        child->setProperty(property, LoadCaption(section, child->objectName(), current, lang));
    }
}

void SaveCaptions(const QWidget* form, TLangFile* lang) {
    const QString section = form->objectName();
    // An existing section is left untouched, so the captions already stored there are never
    // overwritten by the form's current ones.
    if (LangSectionExists(section, lang)) return;
    SaveCaption(section, FormCaptionKey, form->windowTitle(), lang);
    for (const auto& [child, property] : captionedChildren(form))
        SaveCaption(section, child->objectName(), child->property(property).toString(), lang);
}

void LoadCaptionKeys(const QString& section, const QList<TCaptionKey>& keys,
                     const TLangFile* lang) {
    for (const TCaptionKey& k : keys) {
        const QString current = k.Object->property(k.Property).toString();
        k.Object->setProperty(k.Property,
                              LoadCaption(section, QLatin1String(k.Key), current, lang));
    }
}

void SaveCaptionKeys(const QString& section, const QList<TCaptionKey>& keys, TLangFile* lang) {
    if (LangSectionExists(section, lang)) return;
    for (const TCaptionKey& k : keys)
        SaveCaption(section, QLatin1String(k.Key), k.Object->property(k.Property).toString(), lang);
}
