#pragma once

#include <QVariant>

#include "Value.h"

// The bridge between the engine's Value and Qt's QVariant, for models and editors.
//
// Null is an invalid QVariant; Booleans, numbers (double), texts, date-times and lists
// (QVariantList) keep their kind both ways. Whole-number variants (int, qlonglong, ...) and
// float become numbers; any other variant that converts to text becomes text, the rest null.
QVariant ToVariant(const Value& value);
Value FromVariant(const QVariant& variant);
